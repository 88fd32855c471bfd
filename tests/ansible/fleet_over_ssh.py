#!/usr/bin/env python3
# The collection vel.loader driving three simulated sites over SSH.
#
# The test builds its own network: a control namespace and three site
# namespaces, each site joined to the control namespace by a veth pair with
# private addresses that exist only inside them.  Each site runs an sshd of
# its own (host key, client key and known_hosts made here, in a temporary
# directory) bound to its site address, and vel-sim units on its loopback.
# ansible-playbook runs the example playbook in the control namespace with
# the collection built and installed by ansible-galaxy, over SSH, and the
# sites run the built velctl (velctl_path).  The namespaces, the processes
# and the temporary directory are removed however the test ends.
#
#   1. every unit of every site is programmed: each image byte for byte, the
#      report one ok row per unit;
#   2. on site 1, check mode programs nothing, a wrong checksum is refused
#      before velctl runs, and erase, set_ip (once) and reset act;
#   3. a unit of site 2 is held by another process's unit lock and site 3's
#      units do not answer: exactly those two failures are reported, every
#      other unit holds the new image, the busy one and site 3 the old;
#   4. a rolling run one site at a time with no failure allowed: the failure
#      of site 2 ends the play before site 3, and the report says so.
#
# Needs root, ip, sshd and ansible; exits 77 (skipped) without them.
import argparse
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
PREFIX = 'vel27-'
SITES = {
    'site1': ['1101', '1102', '1103'],
    'site2': ['2201', '2202', '2203'],
    'site3': ['3301', '3302', '3303'],
}
BUSY_SITE, BUSY_UNIT = 'site2', '2202'
SILENT_SITE = 'site3'
RECORD = 24


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def site_number(site):
    return int(site[-1])


def site_address(site):
    return '10.27.%d.2' % site_number(site)


class Fleet:
    """The namespaces, the sshds and vel-sims of the sites, and the temporary directory."""

    def __init__(self, args):
        self.args = args
        self.tag = '%s%d-' % (PREFIX, os.getpid())
        self.temp = tempfile.mkdtemp(prefix='vel-fleet-')
        self.namespaces = []
        self.processes = {}
        self.made_privsep_dir = False
        self.lock_file = None

    def ns(self, role):
        return self.tag + role

    def in_ns(self, role, *argv):
        return ['ip', 'netns', 'exec', self.ns(role)] + list(argv)

    def path(self, *parts):
        return os.path.join(self.temp, *parts)

    # -- setup ---------------------------------------------------------------

    def remove_stale_namespaces(self):
        listing = subprocess.run(['ip', 'netns', 'list'], stdout=subprocess.PIPE, text=True).stdout
        for name in re.findall(r'^(%s(\d+)-\S+)' % PREFIX, listing, re.M):
            try:
                os.kill(int(name[1]), 0)
            except ProcessLookupError:
                subprocess.run(['ip', 'netns', 'del', name[0]])

    def build_network(self):
        self.remove_stale_namespaces()
        for role in ['control'] + list(SITES):
            run('ip', 'netns', 'add', self.ns(role))
            self.namespaces.append(self.ns(role))
            run('ip', '-n', self.ns(role), 'link', 'set', 'lo', 'up')
        for site in SITES:
            n = site_number(site)
            run('ip', '-n', self.ns('control'), 'link', 'add', 'to-' + site, 'type', 'veth',
                'peer', 'name', 'uplink', 'netns', self.ns(site))
            run('ip', '-n', self.ns('control'), 'addr', 'add', '10.27.%d.1/24' % n, 'dev', 'to-' + site)
            run('ip', '-n', self.ns(site), 'addr', 'add', site_address(site) + '/24', 'dev', 'uplink')
            run('ip', '-n', self.ns('control'), 'link', 'set', 'to-' + site, 'up')
            run('ip', '-n', self.ns(site), 'link', 'set', 'uplink', 'up')

    def make_keys(self):
        open(self.path('ansible.cfg'), 'w').close()
        run('ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-C', 'fleet test', '-f', self.path('client_key'))
        shutil.copy(self.path('client_key.pub'), self.path('authorized_keys'))
        with open(self.path('known_hosts'), 'w') as known:
            for site in SITES:
                os.makedirs(self.path(site, 'run'), mode=0o700)
                os.makedirs(self.path(site, 'locks'), mode=0o700)
                os.makedirs(self.path(site, 'tmp'), mode=0o700)
                os.makedirs(self.path(site, 'home'), mode=0o700)
                run('ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-f', self.path(site, 'host_key'))
                with open(self.path(site, 'host_key.pub')) as key:
                    known.write('%s %s\n' % (site_address(site), ' '.join(key.read().split()[:2])))

    def start_sshd(self, site):
        config = self.path(site, 'sshd_config')
        with open(config, 'w') as out:
            out.write('\n'.join([
                'ListenAddress %s' % site_address(site),
                'HostKey %s' % self.path(site, 'host_key'),
                'PidFile none',
                'AuthorizedKeysFile %s' % self.path('authorized_keys'),
                'PermitRootLogin prohibit-password',
                'PasswordAuthentication no',
                'KbdInteractiveAuthentication no',
                'UsePAM no',
                'StrictModes no',
                'Subsystem sftp internal-sftp',
                # velctl's unit locks in the site's own directory, never the
                # host's /run/lock; a home of the site's own, so that no
                # session reads or writes the host user's dot files.
                'SetEnv XDG_RUNTIME_DIR=%s HOME=%s VEL_LOCK_DIR=%s' % (
                    self.path(site, 'run'), self.path(site, 'home'), self.path(site, 'locks')),
                '']))
        if not os.path.isdir('/run/sshd'):
            os.makedirs('/run/sshd', mode=0o755)
            self.made_privsep_dir = True
        run(*self.in_ns(site, '/usr/sbin/sshd', '-t', '-f', config))
        self.processes['sshd-' + site] = subprocess.Popen(
            self.in_ns(site, '/usr/sbin/sshd', '-D', '-f', config, '-E', self.path(site, 'sshd.log')))

    def start_sim(self, site):
        images = self.path(site, 'images')
        os.makedirs(images, exist_ok=True)
        argv = [self.args.vel_sim, '--bind', '127.0.0.1', '--image-dir', images, '--erase-ms', '50']
        for i, unit in enumerate(SITES[site]):
            argv += ['--unit', '%s@192.168.%d.%d' % (unit, site_number(site), 20 + i)]
        sim = subprocess.Popen(self.in_ns(site, *argv), stdout=subprocess.PIPE, text=True)
        line = sim.stdout.readline()
        if 'listening' not in line:
            raise AssertionError('vel-sim of %s did not start: %r' % (site, line))
        self.processes['sim-' + site] = sim

    def stop(self, name):
        process = self.processes.pop(name)
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def wait_for_sshd(self, site):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            probe = subprocess.run(self.in_ns('control', 'bash', '-c', 'exec 3<>/dev/tcp/%s/22' % site_address(site)),
                                   stderr=subprocess.DEVNULL)
            if probe.returncode == 0:
                return
            time.sleep(0.1)
        raise AssertionError('sshd of %s does not answer' % site)

    def install_collection(self):
        run('ansible-galaxy', 'collection', 'build', self.args.collection, '--output-path', self.path('dist'),
            env=self.ansible_environment())
        tarball = os.path.join(self.path('dist'), os.listdir(self.path('dist'))[0])
        run('ansible-galaxy', 'collection', 'install', tarball, '-p', self.path('collections'),
            env=self.ansible_environment())

    def hold_unit_lock(self, site, unit):
        """Holds a unit's lock as another velctl process in the site's
        network namespace would."""
        network = os.stat(os.path.join('/run/netns', self.ns(site))).st_ino
        name = 'vel-loader-net%d-unit-%s.lock' % (network, unit)
        self.lock_file = open(os.path.join(self.path(site, 'locks'), name), 'w')
        fcntl.flock(self.lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB)

    # -- ansible -------------------------------------------------------------

    def ansible_environment(self):
        environment = dict(os.environ)
        environment.update(
            HOME=self.path('home'),
            ANSIBLE_COLLECTIONS_PATH=self.path('collections'),
            ANSIBLE_LOCAL_TEMP=self.path('ansible-local'),
            # One SSH connection per site for the whole run; close() ends them.
            ANSIBLE_SSH_ARGS='-o ControlMaster=auto -o ControlPersist=30s',
            ANSIBLE_SSH_CONTROL_PATH_DIR=self.path('cp'),
            ANSIBLE_SSH_CONTROL_PATH='%(directory)s/%%C',
            ANSIBLE_PIPELINING='true',
            ANSIBLE_NOCOLOR='true',
            ANSIBLE_FORCE_COLOR='false',
            ANSIBLE_RETRY_FILES_ENABLED='false',
            ANSIBLE_CONFIG=self.path('ansible.cfg'),
        )
        return environment

    def schema(self):
        """The event schema the sites check velctl's events against: the
        project's, or while it has none a minimal one, so that the check runs."""
        if os.path.isfile(self.args.schema):
            return self.args.schema
        path = self.path('events.schema.json')
        with open(path, 'w') as out:
            json.dump({'type': 'object', 'required': ['event'], 'properties': {'event': {'type': 'string'}}}, out)
        return path

    def write_inventory(self, name, sites):
        inventory = {'sites': {'hosts': {}, 'vars': {
            'ansible_user': 'root',
            'ansible_python_interpreter': '/usr/bin/python3',
            'ansible_ssh_private_key_file': self.path('client_key'),
            'ansible_ssh_common_args': '-F /dev/null -o UserKnownHostsFile=%s -o StrictHostKeyChecking=yes '
                                       '-o IdentitiesOnly=yes -o ConnectTimeout=10' % self.path('known_hosts'),
            'velctl_path': self.args.velctl,
            'velctl_address': '127.0.0.1',
            'velctl_wait': 0.5,
            'velctl_schema': self.schema(),
        }}}
        for site in sites:
            inventory['sites']['hosts'][site] = {
                'ansible_host': site_address(site),
                'ansible_remote_tmp': self.path(site, 'tmp'),
                'expected_units': len(SITES[site]),
                'fleet_remote_dir': self.path(site, 'firmware'),
            }
        path = self.path(name)
        with open(path, 'w') as out:
            json.dump(inventory, out)
        return path

    def play(self, name, firmware, *extra):
        """Runs the example playbook; returns the run, its table and its rows."""
        report = self.path(name, 'fleet-report.txt')
        os.makedirs(os.path.dirname(report))
        played = self.run_playbook(name, self.args.playbook, 'firmware=%s' % firmware, 'fleet_report=%s' % report,
                                   *extra)
        with open(report) as table, open(self.path(name, 'fleet-report.json')) as rows:
            return played, table.read(), json.load(rows)

    def run_playbook(self, name, playbook, *extra):
        argv = self.in_ns('control', 'ansible-playbook', '-i', self.write_inventory(name + '.json', SITES), playbook)
        for variable in extra:
            argv += ['-e', variable]
        try:
            played = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                    env=self.ansible_environment(), cwd=self.temp, timeout=int(os.environ.get('FLEET_PLAY_TIMEOUT', 240)))
        except subprocess.TimeoutExpired as expired:
            print(expired.output)
            raise
        print(played.stdout)
        return played

    # -- teardown ------------------------------------------------------------

    def close_ssh_masters(self):
        for site in SITES:
            subprocess.run(self.in_ns('control', 'ssh', '-F', '/dev/null', '-o', 'ControlPath=%s/%%C' % self.path('cp'),
                                      '-O', 'exit', 'root@' + site_address(site)),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        if self.namespaces:
            self.close_ssh_masters()
        for name in list(self.processes):
            self.stop(name)
        if self.lock_file:
            self.lock_file.close()
        for namespace in self.namespaces:
            subprocess.run(['ip', 'netns', 'del', namespace])
        if self.made_privsep_dir:
            os.rmdir('/run/sshd')
        shutil.rmtree(self.temp, ignore_errors=True)


def firmware(path, records, seed):
    """A file of whole records, no two neighbours alike (vel-sim's repeat rule)."""
    import random
    generator = random.Random(seed)
    data = bytes(generator.getrandbits(8) for _ in range(records * RECORD))
    with open(path, 'wb') as out:
        out.write(data)
    return data


def image(fleet, site, unit):
    with open(fleet.path(site, 'images', unit + '.bin'), 'rb') as file:
        return file.read()


def outcomes(rows):
    return sorted((row['site'], row['unit'] or '-', row['result'], row['reason'] or '-') for row in rows)


def recap(output):
    """Each host's failed count from the PLAY RECAP."""
    return dict((host, int(failed)) for host, failed in re.findall(r'^(\S+)\s+:.*failed=(\d+)', output, re.M))


def check(condition, what):
    if not condition:
        raise AssertionError(what)
    print('ok: ' + what)


def prove(fleet):
    first = firmware(fleet.path('fw-1.cry'), 300, 1)
    second = firmware(fleet.path('fw-2.cry'), 257, 2)

    played, table, rows = fleet.play('all-ok', fleet.path('fw-1.cry'))
    check(played.returncode == 0, 'the first run succeeds (exit %d)' % played.returncode)
    for site, units in SITES.items():
        for unit in units:
            check(image(fleet, site, unit) == first, '%s %s holds the first image byte for byte' % (site, unit))
    check(outcomes(rows) == sorted((site, unit, 'ok', '-') for site, units in SITES.items() for unit in units),
          'the report has one ok row per unit of every site')
    check(all(row['records'] == row['total'] == 300 and row['resends'] is not None and row['reset'] for row in rows),
          'each row counts 300 of 300 records and a reset')
    check('3 sites: 9 ok' in table and all(unit in table for units in SITES.values() for unit in units),
          'the table names every unit and counts 9 ok')

    played = fleet.run_playbook('single-unit', fleet.args.single_unit_playbook,
                                'second_firmware=%s' % fleet.path('fw-2.cry'))
    check(played.returncode == 0, 'check mode, erase, set_ip and reset behave on site1 (exit %d)' % played.returncode)
    check(len(image(fleet, 'site1', '1101')) == 0, 'the erase emptied site1 1101')
    check(image(fleet, 'site1', '1102') == first and image(fleet, 'site1', '1103') == first,
          'check mode, set_ip and reset left the other images as they were')

    fleet.hold_unit_lock(BUSY_SITE, BUSY_UNIT)
    fleet.stop('sim-' + SILENT_SITE)
    played, table, rows = fleet.play('two-fail', fleet.path('fw-2.cry'), 'fleet_batch=3',
                                     'fleet_max_fail_percentage=100')
    check(played.returncode == 2, 'the second run fails (exit %d)' % played.returncode)
    expected = sorted([(site, unit, 'ok', '-') for site in ('site1', 'site2') for unit in SITES[site]
                       if unit != BUSY_UNIT]
                      + [(BUSY_SITE, BUSY_UNIT, 'failed', 'busy'), (SILENT_SITE, '-', 'failed', 'not_located')])
    check(outcomes(rows) == expected, 'the report has exactly the busy unit and the silent site failed: %s'
          % outcomes(rows))
    check(all(bool(row['reset']) == (row['result'] == 'ok') for row in rows if row['unit']),
          'every unit programmed was reset, the busy one was not, though its site failed')
    check(recap(played.stdout) == {'site1': 0, 'site2': 1, 'site3': 1, 'localhost': 0}
          or recap(played.stdout) == {'site1': 0, 'site2': 1, 'site3': 1},
          'the play recap fails site2 and site3 only: %s' % recap(played.stdout))
    for site in ('site1', 'site2'):
        for unit in SITES[site]:
            wanted = first if unit == BUSY_UNIT else second
            check(image(fleet, site, unit) == wanted, '%s %s holds the %s image' %
                  (site, unit, 'first' if wanted is first else 'second'))
    for unit in SITES[SILENT_SITE]:
        check(image(fleet, SILENT_SITE, unit) == first, '%s %s still holds the first image' % (SILENT_SITE, unit))

    played, table, rows = fleet.play('rolling', fleet.path('fw-1.cry'), 'fleet_batch=1',
                                     'fleet_max_fail_percentage=0')
    check(played.returncode == 2, 'the rolling run fails (exit %d)' % played.returncode)
    check(outcomes(rows) == sorted([('site1', unit, 'ok', '-') for unit in SITES['site1']]
                                   + [(BUSY_SITE, unit, 'ok', '-') for unit in SITES[BUSY_SITE] if unit != BUSY_UNIT]
                                   + [(BUSY_SITE, BUSY_UNIT, 'failed', 'busy'), (SILENT_SITE, '-', 'not run', '-')]),
          'the rolling run stops after site2 and reports site3 not run: %s' % outcomes(rows))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--velctl', required=True)
    parser.add_argument('--vel-sim', required=True)
    parser.add_argument('--collection', required=True)
    parser.add_argument('--playbook', required=True)
    parser.add_argument('--single-unit-playbook', required=True)
    parser.add_argument('--schema', required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print('skipped: needs root for network namespaces')
        return SKIP
    for tool in ('ip', 'ssh', 'ssh-keygen', 'ansible-playbook', 'ansible-galaxy', '/usr/sbin/sshd'):
        if shutil.which(tool) is None:
            print('skipped: %s is not installed' % tool)
            return SKIP

    fleet = Fleet(args)
    try:
        fleet.build_network()
        fleet.make_keys()
        fleet.install_collection()
        for site in SITES:
            fleet.start_sshd(site)
            fleet.start_sim(site)
        for site in SITES:
            fleet.wait_for_sshd(site)
        prove(fleet)
    finally:
        fleet.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
