#!/usr/bin/env python3
# The one-machine example of docs/fleet.md, run as the document shows it.
#
# The first shell block of its section "One machine first" is taken from the
# document itself, so the two cannot drift, and run by bash from the top of
# the source tree, as a reader pastes it.  The test gives it a network
# namespace of its own (only its loopback exists), a HOME, XDG folders, an
# INI and a lock folder (VEL_LOCK_DIR) of its own, and a PATH on which
# velctl and vel-sim are the build's.  It then checks what the document says
# the block shows: check mode reports what it would copy and program, the
# real run leaves both units' images equal to the file, and the report has
# one ok row per unit.  Last, the units module without an address finds the
# units through the user's INI, as ansible-doc's `address` says.
#
#   fleet_example.py --velctl PATH --vel-sim PATH --doc docs/fleet.md --source DIR
#
# Exits 77 (skipped) without ansible-core or without a way to make a
# network namespace (root, or user namespaces).
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

SKIP = 77
SECTION = '## One machine first'
NAMESPACE_MARK = 'VEL_FLEET_EXAMPLE_IN_NAMESPACE'
UNITS = ('1A07', '1A08')


def example_block(doc):
    """The first ```sh block of the one-machine section."""
    with open(doc) as text:
        document = text.read()
    start = document.index(SECTION)
    section = document[start:document.find('\n## ', start + len(SECTION))]
    match = re.search(r'^```sh\n(.*?)^```$', section, re.S | re.M)
    if match is None:
        raise AssertionError('%s has no sh block under "%s"' % (doc, SECTION))
    return match.group(1)


def loopback_only(block):
    """Every address the block names lies in 127.0.0.0/8."""
    addresses = re.findall(r'\b\d{1,3}(?:\.\d{1,3}){3}\b', block)
    return bool(addresses) and all(address.startswith('127.') for address in addresses)


def into_private_namespace():
    """Runs this script again in a network namespace of its own; None when
    no namespace can be made."""
    if os.environ.get(NAMESPACE_MARK):
        subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
        return None
    environment = dict(os.environ, **{NAMESPACE_MARK: '1'})
    for unshare in (['unshare', '-n'], ['unshare', '-r', '-n']):
        probe = subprocess.run(unshare + ['true'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return subprocess.run(unshare + [sys.executable] + sys.argv, env=environment).returncode
    print('skipped: cannot make a network namespace')
    return SKIP


def environment(args, temp):
    """HOME, XDG folders, INI and lock folder of the test's own; the build's
    programs first on the PATH; Ansible's settings none of the machine's."""
    paths = dict((name, os.path.join(temp, name)) for name in ('home', 'config', 'data', 'cache', 'run', 'locks'))
    for path in paths.values():
        os.makedirs(path, mode=0o700)
    os.makedirs(os.path.join(paths['config'], 'vel-loader'))
    with open(os.path.join(paths['config'], 'vel-loader', 'vel-loader.ini'), 'w') as ini:
        ini.write('[Net]\nAddress=127.0.0.1\n')
    open(os.path.join(temp, 'ansible.cfg'), 'w').close()
    env = dict((name, value) for name, value in os.environ.items()
               if not name.startswith(('ANSIBLE_', 'XDG_', 'VEL_')))
    env.update(
        HOME=paths['home'],
        XDG_CONFIG_HOME=paths['config'],
        XDG_DATA_HOME=paths['data'],
        XDG_CACHE_HOME=paths['cache'],
        XDG_RUNTIME_DIR=paths['run'],
        VEL_LOCK_DIR=paths['locks'],
        ANSIBLE_CONFIG=os.path.join(temp, 'ansible.cfg'),
        ANSIBLE_NOCOLOR='true',
        PATH=os.pathsep.join([os.path.dirname(args.velctl), os.path.dirname(args.vel_sim), os.environ['PATH']]),
    )
    return env


def check(condition, what):
    if not condition:
        raise AssertionError(what)
    print('ok: ' + what)


def run_block(block, args, env, temp):
    """bash runs the block from the top of the source tree, in a session of
    its own so that whatever it leaves running is ended with it.  Its output
    goes to a file: a vel-sim left behind by a failing block would hold a
    pipe open."""
    log_path = os.path.join(temp, 'example.log')
    with open(log_path, 'w') as log:
        shell = subprocess.Popen(['bash', '-e', '-c', block], cwd=args.source, env=env, stdout=log,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        try:
            shell.wait(timeout=300)
        finally:
            try:
                os.killpg(shell.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            shell.wait()
    with open(log_path) as log:
        output = log.read()
    print(output)
    return shell.returncode, output


def units_through_the_ini(args, env, workdir):
    """vel.loader.units with no address: velctl takes the user's INI."""
    sim = subprocess.Popen([args.vel_sim, '--bind', '127.0.0.1', '--units', str(len(UNITS))], env=env,
                           stdout=subprocess.PIPE, text=True)
    try:
        check('listening' in sim.stdout.readline(), 'vel-sim listens again for the check of address')
        played = subprocess.run(['ansible', '-i', 'inventory.yml', 'bench', '-m', 'vel.loader.units',
                                 '-a', 'expect=%d' % len(UNITS)],
                                cwd=workdir, env=env, stdout=subprocess.PIPE, text=True, timeout=120)
    finally:
        sim.terminate()
        sim.wait()
    print(played.stdout)
    result = json.loads(played.stdout[played.stdout.index('{'):])  # bench | SUCCESS => {...}
    command = result['commands'][0]
    check(played.returncode == 0 and sorted(unit['key'] for unit in result['units']) == list(UNITS),
          'units without address finds both units through the INI in XDG_CONFIG_HOME: %s' % result.get('msg', ''))
    check(command[0] == args.velctl and '--address' not in command and '--config' not in command,
          'it ran the build velctl without --address or --config: %s' % command)
    doc = subprocess.run(['ansible-doc', '--json', 'vel.loader.units'], cwd=workdir, env=env, stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    address = ' '.join(json.loads(doc)['vel.loader.units']['doc']['options']['address']['description'])
    check('$XDG_CONFIG_HOME/vel-loader/vel-loader.ini' in address and '230.10.10.11' in address,
          "ansible-doc's address names the user's INI and, without one, the group")


def prove(args, env, temp):
    block = example_block(args.doc)
    check(loopback_only(block), 'every address of the example is on loopback')
    check(shutil.which('velctl', path=env['PATH']) == args.velctl
          and shutil.which('vel-sim', path=env['PATH']) == args.vel_sim,
          'velctl and vel-sim on the PATH are the build\'s')
    rc, output = run_block(block, args, env, temp)
    check(rc == 0, 'the example runs to its end (exit %d)' % rc)
    check(re.search(r'would copy \S+/vel-fleet-try/fw\.cry to \S+/vel-fleet-try/site/fw\.cry; '
                    r'would program 1A07, 1A08 with SHA-256 [0-9a-f]{64}', output) is not None,
          'check mode on a site without the file says what it would copy and program')
    check('both units hold fw.cry' in output, 'the example says both units hold the file')

    workdir = os.path.join(env['HOME'], 'vel-fleet-try')
    with open(os.path.join(workdir, 'fw.cry'), 'rb') as release:
        firmware = release.read()
    for unit in UNITS:
        with open(os.path.join(workdir, 'images', unit + '.bin'), 'rb') as image:
            check(image.read() == firmware, '%s holds fw.cry byte for byte' % unit)
    with open(os.path.join(workdir, 'fleet-report.json')) as report:
        rows = json.load(report)
    check(sorted((row['site'], row['unit'], row['result'], row['records']) for row in rows)
          == [('bench', unit, 'ok', 300) for unit in UNITS],
          'the report in the directory ansible-playbook ran in has one ok row of 300 records per unit')
    check(not os.path.exists(os.path.join(args.source, 'tools', 'ansible', 'examples', 'fleet-report.txt')),
          'nothing was written beside the playbook')

    units_through_the_ini(args, env, workdir)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--velctl', required=True)
    parser.add_argument('--vel-sim', required=True)
    parser.add_argument('--doc', required=True)
    parser.add_argument('--source', required=True)
    args = parser.parse_args()
    for tool in ('ansible', 'ansible-playbook', 'ansible-galaxy', 'ansible-doc', 'bash', 'ip', 'unshare'):
        if shutil.which(tool) is None:
            print('skipped: %s is not installed' % tool)
            return SKIP
    outer = into_private_namespace()
    if outer is not None:
        return outer

    temp = tempfile.mkdtemp(prefix='vel-fleet-example-')
    try:
        prove(args, environment(args, temp), temp)
    finally:
        shutil.rmtree(temp, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
