# -*- coding: utf-8 -*-
# Runs the installed velctl with --json and turns its events into module
# results.  The modules never speak the units' protocol themselves: every
# request to a unit is velctl's.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re
import string

try:
    import jsonschema

    HAS_JSONSCHEMA = True
except ImportError:
    HAS_JSONSCHEMA = False

DEFAULT_SCHEMA = '/usr/share/vel-loader/velctl-events.schema.json'

# velctl's exit codes, as its README lists them: success, and the code of a
# unit that did not answer the locate.
EXIT_OK = 0
EXIT_NO_SUCH_UNIT = 3

# The reason of a run that failed without an event that says why (velctl
# crashed, or its output was lost): velctl's own word for anything else.
REASON_UNEXPECTED = 'unexpected'

LOADER_MODE_BIT = 0x4000
UNIT_KEY = re.compile(r'^[0-9A-Fa-f]{1,4}$')


class VelctlError(Exception):
    """velctl could not be run, or wrote what cannot be read."""


def common_argument_spec():
    """The options every module of the collection takes (doc fragment velctl)."""
    return dict(
        velctl_path=dict(type='path', default='velctl'),
        address=dict(type='str'),
        config=dict(type='path'),
        interface=dict(type='list', elements='str'),
        all_interfaces=dict(type='bool', default=False),
        wait=dict(type='float'),
        schema=dict(type='path', default=DEFAULT_SCHEMA),
    )


def exchange_argument_spec():
    """The options of the modules whose requests wait for a unit's answer."""
    spec = common_argument_spec()
    spec.update(timeout=dict(type='float'), retries=dict(type='int'))
    return spec


def unit_key(text):
    """The key velctl reports for a UNIT given as a key; None for an address."""
    if UNIT_KEY.match(text):
        return text.upper().zfill(4)
    return None


def strict_int(text):
    """One part of an address read as velctl reads it: optional leading
    blanks, an optional sign, then decimal digits, or hex digits after C($),
    C(x) or C(0x) (either case); the whole text, at most 32 bits.  None for
    anything else."""
    text = text.lstrip(' ')
    negative = text[:1] == '-'
    if text[:1] in ('+', '-'):
        text = text[1:]
    base = 10
    for prefix in ('$', '0x', 'x'):
        if text[:len(prefix)].lower() == prefix:
            text = text[len(prefix):]
            base = 16
            break
    if not text:
        return None
    value = 0
    for char in text:
        digit = int(char, 16) if char in string.hexdigits else -1
        if digit < 0 or digit >= base:
            return None
        value = value * base + digit
        if value > 0xFFFFFFFF:
            return None
    return -value if negative else value


def address_octets(text):
    """The four octets of an IPv4 address text as velctl reads it (exactly
    three dots, each part 0 to 255 by strict_int), so that C(0xC0.168.1.99)
    and C(192.168.1.99) compare equal; None when it is no address."""
    if text is None or text.count('.') != 3:
        return None
    octets = tuple(strict_int(part) for part in text.split('.'))
    if any(octet is None or not 0 <= octet <= 255 for octet in octets):
        return None
    return octets


def same_unit(named, unit):
    """Whether the UNIT text `named` (key or address) names the located unit."""
    key = unit_key(named)
    if key is not None:
        return key == unit['key']
    octets = address_octets(named)
    return octets is not None and octets == address_octets(unit['address'])


class Velctl:
    """One module's use of velctl: its path, its common options, its events."""

    def __init__(self, module):
        self.module = module
        self.path = self._find(module.params['velctl_path'])
        self.schema_path = module.params['schema']
        self.validator = self._load_validator()
        self.commands = []

    def _find(self, path):
        if os.path.sep in path:
            if not (os.path.isfile(path) and os.access(path, os.X_OK)):
                self.module.fail_json(msg='velctl_path %s is not an executable file' % path)
            return path
        return self.module.get_bin_path(path, required=True)

    def _load_validator(self):
        if not self.schema_path or not os.path.exists(self.schema_path) or not HAS_JSONSCHEMA:
            return None
        try:
            with open(self.schema_path) as handle:
                schema = json.load(handle)
            validator_class = jsonschema.validators.validator_for(schema)
            validator_class.check_schema(schema)
        except (IOError, OSError, ValueError, jsonschema.exceptions.SchemaError) as error:
            self.module.fail_json(msg='cannot use the event schema %s: %s' % (self.schema_path, error))
        return validator_class(schema)

    @property
    def validated(self):
        return self.validator is not None

    def common_arguments(self):
        params = self.module.params
        arguments = ['--json']
        if params['address']:
            arguments += ['--address', params['address']]
        if params['config']:
            arguments += ['--config', params['config']]
        for interface in params['interface'] or []:
            arguments += ['--interface', interface]
        if params['all_interfaces']:
            arguments.append('--all-interfaces')
        if params['wait'] is not None:
            arguments += ['--wait', repr(params['wait'])]
        for option in ('timeout', 'retries'):
            if params.get(option) is not None:
                arguments += ['--' + option, repr(params[option])]
        return arguments

    def run(self, command, arguments):
        """Runs `velctl COMMAND ARGUMENTS...` with the common options.

        Returns (exit code, events, stderr)."""
        argv = [self.path, command] + list(arguments) + self.common_arguments()
        self.commands.append(argv)
        rc, out, err = self.module.run_command(argv)
        try:
            events = self.read_events(out)
        except VelctlError as error:
            self.module.fail_json(msg=str(error), rc=rc, stdout=out, stderr=err, cmd=argv)
        return rc, events, err

    def read_events(self, stdout):
        events = []
        for line in stdout.splitlines():
            if not line.strip():
                continue
            try:
                event = json.loads(line)
            except ValueError:
                raise VelctlError('velctl wrote a line that is not JSON: %s' % line[:200])
            if not isinstance(event, dict) or 'event' not in event:
                raise VelctlError('velctl wrote a JSON line that is no event: %s' % line[:200])
            if self.validator is not None:
                problem = next(iter(self.validator.iter_errors(event)), None)
                if problem is not None:
                    raise VelctlError('velctl event does not match the schema %s: %s: %s'
                                      % (self.schema_path, problem.message, line[:200]))
            events.append(event)
        return events

    def locate(self, expect=None):
        """Runs `velctl locate`; returns (exit code, located units, failures)."""
        arguments = []
        if expect is not None:
            arguments += ['--expect', str(expect)]
        rc, events, err = self.run('locate', arguments)
        return rc, [located_unit(event) for event in events if event['event'] == 'unit'], failures_of(events, rc, err)


def located_unit(event):
    """A `unit` event as the modules return it."""
    unit = {
        'key': event.get('id'),
        'address': event.get('ip'),
        'status': event.get('status'),
        'flags': event.get('flags', []),
    }
    for field in ('interface', 'also_on'):
        if field in event:
            unit[field] = event[field]
    return unit


def located_entry(unit, result):
    """A located unit as a unit's result: what check mode (or a task with nothing to do) returns."""
    return {'unit': unit['key'], 'ok': True, 'result': result, 'reason': None, 'ip': unit['address'],
            'status': unit['status'], 'flags': unit['flags']}


def in_loader_mode(unit):
    try:
        return int(unit['status'], 16) & LOADER_MODE_BIT != 0
    except (TypeError, ValueError):
        return False


def reason_of(event):
    """Why a `result`, `interrupted` or `error` event failed, as velctl's
    `reason` says; None when it did not fail.  An event of a failure that
    names no reason (a velctl older than its events' `reason`) is
    `unexpected`: the reason is never guessed from the exit code or the text."""
    if event.get('ok') or event.get('exit_code') == EXIT_OK:
        return None
    return event.get('reason') or REASON_UNEXPECTED


def unit_result(event):
    """A `result` or `interrupted` event as the modules return it."""
    result = {
        'unit': event.get('unit'),
        'ok': bool(event.get('ok')),
        'result': 'ok' if event.get('ok') else event['event'] if event['event'] == 'interrupted' else 'failed',
        'reason': reason_of(event),
        'exit_code': event.get('exit_code'),
        'lines': event.get('lines', []),
    }
    for field in ('ip', 'status', 'flags', 'records', 'total', 'bytes', 'seconds',
                  'records_per_second', 'resends', 'sha256'):
        if field in event:
            result[field] = event[field]
    return result


def failures_of(events, rc, stderr=''):
    """Every failure a run reported: one per failed unit, one per error event.

    Each reason and unit is the event's own.  A run that failed without an
    event that says why (a crash) is one `unexpected` failure with velctl's
    stderr."""
    failures = []
    for event in events:
        if event['event'] in ('result', 'interrupted') and not event.get('ok'):
            failures.append({'unit': event.get('unit'), 'reason': reason_of(event),
                             'message': '; '.join(event.get('lines', []))})
        elif event['event'] == 'error':
            failures.append({'unit': event.get('unit'), 'reason': reason_of(event),
                             'message': event.get('message', '')})
    if rc != EXIT_OK and not failures:
        failures.append({'unit': None, 'reason': REASON_UNEXPECTED,
                         'message': stderr.strip() or 'velctl ended with exit code %d' % rc})
    return failures


def failure_message(rc, failures):
    parts = []
    for failure in failures:
        who = failure['unit'] + ': ' if failure['unit'] else ''
        parts.append('%s%s (%s)' % (who, failure['message'], failure['reason']))
    return 'velctl exit code %d: %s' % (rc, '; '.join(parts))


def find_located(velctl, named):
    """Check mode's stand-in for a command on one unit: locates, and returns
    (exit code, the unit or None, failures)."""
    rc, located, failures = velctl.locate()
    unit = next((unit for unit in located if same_unit(named, unit)), None)
    if unit is None and not failures:
        failures.append({'unit': named, 'reason': 'not_located', 'message': 'no unit %s answered' % named})
    if unit is None and rc == EXIT_OK:
        rc = EXIT_NO_SUCH_UNIT
    return rc, unit, failures


def unit_command(module, velctl, command, arguments):
    """Runs one velctl command on the unit module.params['unit'] and ends the
    module with its result; in check mode only locates the unit."""
    named = module.params['unit']
    if module.check_mode:
        rc, unit, failures = find_located(velctl, named)
        results = [] if unit is None else [located_entry(unit, 'would ' + command)]
    else:
        rc, events, err = velctl.run(command, [named] + list(arguments))
        results = [unit_result(event) for event in events if event['event'] in ('result', 'interrupted')]
        failures = failures_of(events, rc, err)
    finish(module, velctl, rc, failures, changed=bool(results) and (module.check_mode or results[0]['ok']),
           unit=results[0] if results else None)


def finish(module, velctl, rc, failures, **result):
    result.update(rc=rc, failures=failures, schema_validated=velctl.validated, commands=velctl.commands)
    if rc != EXIT_OK or failures:
        module.fail_json(msg=failure_message(rc, failures), **result)
    module.exit_json(**result)
