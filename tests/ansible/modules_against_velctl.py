#!/usr/bin/env python3
# The collection's modules run as Ansible runs them on a managed host (the
# module file with its arguments in a JSON file), driving the built velctl
# against vel-sim and a scripted unit on loopback addresses of their own:
#
#   - every failure's reason and unit come from velctl's events;
#   - `programmed` lists a unit whose records were all acknowledged though
#     its reset then went unanswered;
#   - set_ip sends nothing when the unit already has the address, however
#     it is spelled (0xC0.168.1.99 is 192.168.1.99).
#
#   modules_against_velctl.py ANSIBLE_DIR VELCTL VEL_SIM SCHEMA
#
# Exits 77 (skipped) without ansible-core.
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

SKIP = 77
ANSIBLE_DIR, VELCTL, VEL_SIM, SCHEMA = sys.argv[1:5]
del sys.argv[1:5]
MODULES = os.path.join(ANSIBLE_DIR, 'ansible_collections', 'vel', 'loader', 'plugins', 'modules')
SIM_ADDRESS = '127.0.34.1'
SCRIPTED_ADDRESS = '127.0.34.2'
PORT = 16388


class ScriptedUnit:
    """Unit 1A07 that answers the locate in loader mode and acknowledges
    every record, but never answers a reset."""

    def __init__(self, address):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((address, PORT))
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                request, sender = self.socket.recvfrom(256)
            except OSError:
                return
            if len(request) < 7 or request[6] not in (0, 4):
                continue
            status = 0x4010 if request[6] == 4 else 0x4000
            reply = bytearray(19)
            reply[0:2] = b'\x5a\xa5'
            reply[4:7] = request[4:7]
            reply[10:12] = b'\x1a\x07'
            reply[12:16] = bytes([192, 168, 1, 20])
            reply[16:18] = status.to_bytes(2, 'big')
            self.socket.sendto(bytes(reply), sender)

    def close(self):
        self.socket.close()


class Modules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.firmware = os.path.join(cls.dir.name, 'fw.cry')
        with open(cls.firmware, 'wb') as file:
            file.write(bytes(range(240)) * 2)
        os.environ['VEL_LOCK_DIR'] = cls.dir.name
        cls.sim = subprocess.Popen([VEL_SIM, '--bind', SIM_ADDRESS, '--unit', '1A07@192.168.1.99:4000',
                                    '--unit', '1A08@192.168.1.98'],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        cls.sim.stdout.readline()  # vel-sim says when it listens
        threading.Thread(target=cls.sim.stdout.read, daemon=True).start()
        cls.scripted = ScriptedUnit(SCRIPTED_ADDRESS)

    @classmethod
    def tearDownClass(cls):
        cls.scripted.close()
        cls.sim.kill()
        cls.sim.wait()
        cls.dir.cleanup()

    def module(self, name, address=SIM_ADDRESS, **arguments):
        """Runs module `name` as Ansible would; returns its result."""
        arguments.update(velctl_path=VELCTL, address=address, wait=0.3, schema=SCHEMA)
        arguments_file = os.path.join(self.dir.name, 'arguments.json')
        with open(arguments_file, 'w') as file:
            json.dump({'ANSIBLE_MODULE_ARGS': arguments}, file)
        environment = dict(os.environ, PYTHONPATH=ANSIBLE_DIR)
        run = subprocess.run([sys.executable, os.path.join(MODULES, name + '.py'), arguments_file],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment)
        try:
            return json.loads(run.stdout)
        except ValueError:
            self.fail('module %s wrote no result: %s %s' % (name, run.stdout, run.stderr))

    def test_failures_carry_velctls_reason_and_unit(self):
        cases = [
            ('program', dict(file=self.firmware, units=['1B00']), ('1B00', 'not_located')),
            ('program', dict(file=self.firmware, units=['1A08']), ('1A08', 'not_in_loader_mode')),
            ('reset', dict(unit='1b00'), ('1b00', 'not_located')),
            ('set_ip', dict(unit='1A07', new_address='224.0.0.1'), (None, 'usage')),
        ]
        for name, arguments, (unit, reason) in cases:
            with self.subTest(module=name, arguments=arguments):
                result = self.module(name, **arguments)
                self.assertTrue(result.get('failed'), result)
                self.assertTrue(result['schema_validated'], result)
                self.assertEqual([(f['unit'], f['reason']) for f in result['failures']], [(unit, reason)], result)

    def test_a_unit_whose_reset_goes_unanswered_is_programmed(self):
        result = self.module('program', address=SCRIPTED_ADDRESS, file=self.firmware, units=['1A07'], reset=True,
                             timeout=0.2)
        self.assertTrue(result.get('failed'), result)
        self.assertEqual(result['programmed'], ['1A07'], result)
        self.assertEqual([(f['unit'], f['reason']) for f in result['failures']], [('1A07', 'timeout')], result)
        self.assertEqual(result['units'][0]['records'], 20, result)

    def test_set_ip_compares_addresses_as_numbers(self):
        for spelling in ('0xC0.168.1.99', '$c0.168.001.0x63', '192.168.1.99'):
            with self.subTest(spelling=spelling):
                result = self.module('set_ip', unit='1A07', new_address=spelling)
                self.assertFalse(result.get('failed'), result)
                self.assertFalse(result['changed'], result)
                self.assertEqual([command[1] for command in result['commands']], ['locate'], result)
        result = self.module('set_ip', unit='1A07', new_address='192.168.1.0x100')
        self.assertTrue(result.get('failed'), result)
        self.assertNotIn('commands', result)


if __name__ == '__main__':
    try:
        import ansible.module_utils.basic  # noqa: F401
    except ImportError:
        print('skipped: ansible-core is not installed')
        sys.exit(SKIP)
    unittest.main()
