#!/usr/bin/python
# -*- coding: utf-8 -*-
# Programs a firmware file into units with `velctl program --json`.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: program
short_description: Program a firmware image into VEL units with velctl
version_added: 0.1.0
description:
  - Runs C(velctl program FILE --json) on the managed host, which must be on the units' network segment, and returns each unit's result.
  - All units named (or all that answer) are programmed at once; a unit that fails does not stop the others.
  - The protocol has no read-back, so a unit counts as changed when velctl programmed it (every record acknowledged), not when its image was verified.
options:
  file:
    description:
      - The firmware image (C(*.cry)) on the managed host; copy it there first (M(ansible.builtin.copy)) unless it is already there.
    type: path
    required: true
  checksum:
    description:
      - The file's expected SHA-256, as 64 hex digits or C(sha256:) followed by them.
      - A file with another checksum is refused before anything is sent (in check mode only warned about, see I(attributes)); each unit's result must report the same SHA-256.
    type: str
  units:
    description:
      - The units to program, each by its key (one to four hex digits, such as C(1A07)) or the IP address it reports.
    type: list
    elements: str
  all:
    description:
      - Program every unit that answers the locate.
    type: bool
    default: false
  expect:
    description:
      - With I(all), fail before programming when fewer than this many units answer.
    type: int
  capture:
    description:
      - Capture each unit into loader mode first (at most 10 s).
    type: bool
    default: false
  erase:
    description:
      - Erase each unit's program memory first, so that it holds exactly the new image.
    type: bool
    default: false
  reset:
    description:
      - Reset each unit that was programmed, so that it leaves loader mode and starts the new image (C(velctl reset), one unit at a time, after the run).
    type: bool
    default: false
extends_documentation_fragment:
  - vel.loader.velctl
  - vel.loader.velctl.exchange
attributes:
  check_mode:
    support: full
    details:
      - Locates the units and validates the file, the checksum, the units named and, without I(capture), that each unit is in loader mode; nothing that changes a unit is sent.
      - A I(file) that is missing, empty or of another checksum does not fail check mode, since a copy before this task copies nothing in check mode either;
        the task warns, reports what it would program and returns C(file_checked) false.
notes:
  - The result's C(changed) is true when any unit was programmed or holds part of the image (a run that failed after its first record).
author:
  - vel-loader developers
'''

EXAMPLES = r'''
- name: Copy the release to the site host
  ansible.builtin.copy:
    src: firmware/fw-2.4.cry
    dest: /var/tmp/vel/fw-2.4.cry
    mode: '0644'

- name: Program every unit of the site
  vel.loader.program:
    file: /var/tmp/vel/fw-2.4.cry
    checksum: "sha256:{{ lookup('file', 'firmware/fw-2.4.cry.sha256') }}"
    all: true
    expect: 8
    capture: true
    erase: true
    reset: true
  register: programmed

- name: Program two units named by key, through a station INI
  vel.loader.program:
    file: /var/tmp/vel/fw-2.4.cry
    units: [1A07, 1A08]
    config: /etc/xdg/vel-loader/vel-loader.ini
'''

RETURN = r'''
units:
  description: One entry per unit of the run, in velctl's order (with I(all), in key order).
  returned: always
  type: list
  elements: dict
  contains:
    unit:
      description: The unit's key, or the text it was named by when it did not answer.
      type: str
      sample: 1A07
    ok:
      description: Whether the unit acknowledged every record (and, with I(reset), was reset).
      type: bool
    result:
      description: C(ok), C(failed) or C(interrupted); in check mode C(would program).
      type: str
    reason:
      description: Why the unit failed (see I(failures)), null when it did not.
      type: str
    exit_code:
      description: The exit code velctl gave the unit.
      type: int
    records:
      description: Records the unit acknowledged.
      type: int
    total:
      description: Records in the file.
      type: int
    bytes:
      description: Bytes of the file those records carry.
      type: int
    seconds:
      description: Seconds from the first record to the unit's end.
      type: float
    records_per_second:
      description: Records acknowledged per second.
      type: float
    resends:
      description: Records sent again.
      type: int
    sha256:
      description: The SHA-256 of the file as velctl read it.
      type: str
    status:
      description: The unit's last status word, four hex digits.
      type: str
    flags:
      description: The status word's flags in words.
      type: list
      elements: str
    lines:
      description: velctl's lines for the unit.
      type: list
      elements: str
    reset:
      description: With I(reset), the reset's result for a programmed unit.
      type: dict
  sample:
    - unit: 1A07
      ok: true
      result: ok
      reason: null
      exit_code: 0
      records: 418
      total: 418
      bytes: 10020
      seconds: 0.118
      records_per_second: 3542.0
      resends: 0
      sha256: 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
programmed:
  description:
    - The keys of the units whose run ended with every record acknowledged (and the file's SHA-256), in the order of I(units).
    - With I(reset), a unit whose reset then failed is listed as well, since it holds the whole file; its entry in I(units) is failed.
    - Empty in check mode.
  returned: always
  type: list
  elements: str
sha256:
  description: The SHA-256 of the file; in check mode without a usable file, the one I(checksum) names (null without I(checksum)).
  returned: always
  type: str
file_checked:
  description: Whether I(file) was a readable, non-empty regular file of the right checksum; false only in check mode (see I(attributes)).
  returned: always
  type: bool
rc:
  description:
    - velctl's exit code; with I(reset), that of the program run unless it was 0, then that of the first reset that failed.
    - In check mode, that of the locate.
    - The task fails when it is not 0 or when I(failures) is not empty (a unit that was not in loader mode in check mode, a result whose SHA-256 differs).
  returned: always
  type: int
failures:
  description:
    - One entry for each failure, empty on success.
    - I(unit) and I(reason) are those of velctl's event (a C(result), C(interrupted) or C(error) event); I(unit) is null when the failure names no unit, I(message) is velctl's text.
    - I(reason) is one of velctl's reasons, C(not_located), C(timeout), C(not_in_loader_mode), C(record_error), C(io), C(send_failed), C(busy), C(interrupted), C(another_master), C(second_source), C(usage) or C(unexpected); C(unexpected) also when velctl ended without an event that says why.
    - The module adds C(checksum), a unit whose result reports another SHA-256, and in check mode C(not_located) and C(not_in_loader_mode) from the locate.
  returned: always
  type: list
  elements: dict
  sample:
    - unit: 1A08
      reason: busy
      message: "unit 1A08 is busy: velctl process 4711 holds it"
schema_validated:
  description: Whether velctl's events were checked against the event schema.
  returned: always
  type: bool
commands:
  description: Each velctl command line the module ran, in order.
  returned: always
  type: list
  elements: list
'''

import os
import re

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vel.loader.plugins.module_utils.velctl import (
    EXIT_OK, Velctl, exchange_argument_spec, failure_message, failures_of,
    in_loader_mode, located_entry, same_unit, unit_result)

SHA256 = re.compile(r'^(?:sha256:)?([0-9A-Fa-f]{64})$')


def wanted_digest(module):
    """The SHA-256 the checksum option names, lowercase; None without one."""
    wanted = module.params['checksum']
    if wanted is None:
        return None
    match = SHA256.match(wanted.strip())
    if not match:
        module.fail_json(msg='checksum must be 64 hex digits, optionally after sha256:')
    return match.group(1).lower()


def file_problem(path):
    """Why the file cannot be programmed as it is, or None."""
    if not os.path.isfile(path):
        return '%s is not a regular file' % path
    if os.path.getsize(path) == 0:
        return '%s is empty' % path
    if not os.access(path, os.R_OK):
        return '%s cannot be read' % path
    return None


def checked_file(module):
    """The file's SHA-256, once it is known to be a readable, non-empty
    regular file of the right checksum; with (None, problem) in check mode,
    where the file may be one that a copy before this task has not brought
    yet, since a copy in check mode copies nothing."""
    path = module.params['file']
    wanted = wanted_digest(module)
    problem = file_problem(path)
    digest = None
    if problem is None:
        digest = module.digest_from_file(path, 'sha256')
        if wanted is not None and wanted != digest:
            problem = '%s has SHA-256 %s, not %s' % (path, digest, wanted)
    if problem is None:
        return digest, None
    if not module.check_mode:
        module.fail_json(msg=problem + (': refused' if digest else ''), sha256=digest)
    module.warn('%s: a real run fails here unless a copy brings the file first' % problem)
    return wanted, problem


def program_arguments(params):
    arguments = [params['file']]
    if params['all']:
        arguments.append('--all')
        if params['expect'] is not None:
            arguments += ['--expect', str(params['expect'])]
    for unit in params['units'] or []:
        arguments += ['--unit', unit]
    for flag in ('capture', 'erase'):
        if params[flag]:
            arguments.append('--' + flag)
    return arguments


def check_run(module, velctl):
    """Check mode: what a run would program, found by a locate alone."""
    params = module.params
    rc, located, failures = velctl.locate(params['expect'] if params['all'] else None)
    if rc != EXIT_OK:
        return rc, [], failures
    named = params['units'] or []
    chosen = located if params['all'] else [unit for unit in located if any(same_unit(n, unit) for n in named)]
    for name in named:
        if not any(same_unit(name, unit) for unit in located):
            failures.append({'unit': name, 'reason': 'not_located', 'message': 'no unit %s answered' % name})
    if not params['capture']:
        for unit in chosen:
            if not in_loader_mode(unit):
                failures.append({'unit': unit['key'], 'reason': 'not_in_loader_mode',
                                 'message': 'status %s: not in loader mode and capture is false' % unit['status']})
    failed_units = set(failure['unit'] for failure in failures)
    units = [located_entry(unit, 'would program') for unit in chosen if unit['key'] not in failed_units]
    return rc, units, failures


def reset_programmed(velctl, units, failures):
    """Resets each programmed unit after the run; a failed reset fails the unit."""
    rc = EXIT_OK
    for unit in units:
        if not unit['ok']:
            continue
        reset_rc, events, err = velctl.run('reset', [unit['unit']])
        results = [unit_result(event) for event in events if event['event'] in ('result', 'interrupted')]
        unit['reset'] = results[0] if results else {'ok': False}
        if reset_rc != EXIT_OK:
            unit['ok'] = False
            unit['result'] = 'failed'
            new_failures = failures_of(events, reset_rc, err)
            unit['reason'] = new_failures[0]['reason']
            for failure in new_failures:
                failure['unit'] = failure['unit'] or unit['unit']
                failure['message'] = 'reset: ' + failure['message']
            failures.extend(new_failures)
            rc = rc or reset_rc
    return rc


def main():
    spec = exchange_argument_spec()
    spec.update(
        file=dict(type='path', required=True),
        checksum=dict(type='str'),
        units=dict(type='list', elements='str'),
        all=dict(type='bool', default=False),
        expect=dict(type='int'),
        capture=dict(type='bool', default=False),
        erase=dict(type='bool', default=False),
        reset=dict(type='bool', default=False),
    )
    module = AnsibleModule(
        argument_spec=spec,
        mutually_exclusive=[('units', 'all')],
        required_one_of=[('units', 'all')],
        supports_check_mode=True,
    )
    if module.params['units'] is not None and not module.params['units']:
        module.fail_json(msg='units must name at least one unit')
    if module.params['expect'] is not None and not module.params['all']:
        module.fail_json(msg='expect needs all: true')
    velctl = Velctl(module)
    digest, file_problem_in_check_mode = checked_file(module)

    programmed = []
    if module.check_mode:
        rc, units, failures = check_run(module, velctl)
        changed = bool(units)
    else:
        rc, events, err = velctl.run('program', program_arguments(module.params))
        units = [unit_result(event) for event in events if event['event'] in ('result', 'interrupted')]
        failures = failures_of(events, rc, err)
        for unit in units:
            if unit['ok'] and unit.get('sha256', digest) != digest:
                unit['ok'] = False
                unit['result'] = 'failed'
                unit['reason'] = 'checksum'
                failures.append({'unit': unit['unit'], 'reason': 'checksum',
                                 'message': 'velctl read SHA-256 %s, not %s' % (unit['sha256'], digest)})
        changed = any(unit['ok'] or unit.get('records', 0) > 0 for unit in units)
        # A unit that fails its reset afterwards still holds the whole file.
        programmed = [unit['unit'] for unit in units if unit['ok']]
        if module.params['reset']:
            reset_rc = reset_programmed(velctl, units, failures)
            rc = rc or reset_rc

    result = dict(
        changed=changed,
        rc=rc,
        units=units,
        programmed=programmed,
        failures=failures,
        sha256=digest,
        file_checked=file_problem_in_check_mode is None,
        schema_validated=velctl.validated,
        commands=velctl.commands,
    )
    if rc != EXIT_OK or failures:
        module.fail_json(msg=failure_message(rc, failures), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
