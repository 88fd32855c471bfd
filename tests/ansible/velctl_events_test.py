#!/usr/bin/env python3
# The collection's reading of velctl's events: failure reasons from today's
# events and from events that carry velctl's own `reason`, the schema check,
# and the report rows the example playbook gathers.
import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv.pop(1))  # tools/ansible, which holds ansible_collections/
from ansible_collections.vel.loader.plugins.filter.fleet import fleet_rows, fleet_table  # noqa: E402
from ansible_collections.vel.loader.plugins.module_utils import velctl  # noqa: E402


class FakeModule:
    def __init__(self, schema):
        self.params = {'velctl_path': '/bin/true', 'schema': schema}

    def fail_json(self, **result):
        raise AssertionError(result['msg'])


class Reasons(unittest.TestCase):
    def test_failures_of_a_run(self):
        cases = [
            # (events, exit code, failures as (unit, reason))
            ([{'event': 'result', 'unit': '1A07', 'ok': True, 'exit_code': 0, 'reason': None}], 0, []),
            ([{'event': 'result', 'unit': '1A07', 'ok': False, 'exit_code': 5, 'reason': 'not_in_loader_mode',
               'lines': ['ERROR - System not in Loader Mode']},
              {'event': 'result', 'unit': '1A08', 'ok': True, 'exit_code': 0, 'reason': None}],
             5, [('1A07', 'not_in_loader_mode')]),
            # The reason is the event's, whatever the exit code and the text say.
            ([{'event': 'result', 'unit': '1A07', 'ok': False, 'exit_code': 8, 'reason': 'another_master',
               'lines': ['ERROR - System not in Loader Mode']}],
             8, [('1A07', 'another_master')]),
            ([{'event': 'interrupted', 'unit': '1A07', 'ok': False, 'exit_code': 129, 'reason': 'interrupted'}],
             129, [('1A07', 'interrupted')]),
            # An error event names its unit, or none; its text is not read.
            ([{'event': 'error', 'exit_code': 7, 'reason': 'busy', 'unit': '1A08',
               'message': 'unit 1A08 is busy: velctl process 4711 holds it'}],
             7, [('1A08', 'busy')]),
            ([{'event': 'error', 'exit_code': 3, 'reason': 'not_located', 'message': 'no unit 1A07 answered within 1 s'}],
             3, [(None, 'not_located')]),
            # A failure whose event gives no reason, and a run that ends
            # without an event, are unexpected: nothing is read from the exit code.
            ([{'event': 'error', 'exit_code': 7, 'message': 'unit 1A08 is busy'}], 7, [(None, 'unexpected')]),
            ([], 143, [(None, 'unexpected')]),
        ]
        for events, rc, expected in cases:
            with self.subTest(events=events):
                failures = velctl.failures_of(events, rc, 'velctl: stopped')
                self.assertEqual([(f['unit'], f['reason']) for f in failures], expected)

    def test_unit_result_of_an_interrupted_run(self):
        result = velctl.unit_result({'event': 'interrupted', 'unit': '1A07', 'ok': False, 'exit_code': 130, 'reason': 'interrupted',
                                     'records': 120, 'total': 418, 'time': '2026-12-15T21:00:00Z'})
        self.assertEqual((result['result'], result['reason'], result['records']), ('interrupted', 'interrupted', 120))
        self.assertNotIn('time', result)


class Events(unittest.TestCase):
    def reader(self, schema):
        with tempfile.NamedTemporaryFile('w', suffix='.json', delete=False) as file:
            json.dump(schema, file)
        self.addCleanup(os.unlink, file.name)
        return velctl.Velctl(FakeModule(file.name))

    def test_lines_that_are_no_events_are_refused(self):
        reader = velctl.Velctl(FakeModule(''))
        self.assertFalse(reader.validated)
        self.assertEqual(reader.read_events('{"event":"start","extra":1}\n\n'), [{'event': 'start', 'extra': 1}])
        for stdout in ('Programming Complete\n', '[1, 2]\n', '{"unit":"1A07"}\n'):
            with self.subTest(stdout=stdout), self.assertRaises(velctl.VelctlError):
                reader.read_events(stdout)

    @unittest.skipUnless(velctl.HAS_JSONSCHEMA, 'jsonschema is not installed')
    def test_events_are_checked_against_the_schema(self):
        reader = self.reader({'type': 'object', 'required': ['event', 'time']})
        self.assertTrue(reader.validated)
        self.assertEqual(len(reader.read_events('{"event":"start","time":"2026-12-15T21:00:00Z"}\n')), 1)
        with self.assertRaisesRegex(velctl.VelctlError, "'time' is a required property"):
            reader.read_events('{"event":"start"}\n')

    @unittest.skipUnless(velctl.HAS_JSONSCHEMA, 'jsonschema is not installed')
    def test_a_schema_that_is_no_schema_fails_the_module(self):
        with self.assertRaisesRegex(AssertionError, 'cannot use the event schema'):
            self.reader({'type': 12})

    def test_a_missing_schema_file_leaves_the_events_unchecked(self):
        self.assertFalse(velctl.Velctl(FakeModule('/nonexistent/velctl-events.schema.json')).validated)


class Report(unittest.TestCase):
    def test_rows_of_each_site(self):
        hostvars = {
            'north': {'fleet_outcome': {'units': [
                {'unit': '1A07', 'ok': True, 'result': 'ok', 'reason': None, 'records': 3, 'total': 3,
                 'reset': {'ok': True}},
                {'unit': '1A08', 'ok': False, 'result': 'failed', 'reason': 'busy', 'lines': ['unit 1A08 is busy']}],
                'failures': [{'unit': '1A08', 'reason': 'busy', 'message': 'unit 1A08 is busy'}]}},
            # vel.loader.units' result: located units are no rows, its failure is.
            'south': {'fleet_outcome': {'failed': True, 'units': [{'key': '2B00', 'address': '10.0.0.5'}],
                                        'failures': [{'unit': None, 'reason': 'not_located', 'message': '3 expected'}]}},
            'east': {'fleet_outcome': {'failed': True, 'msg': 'the firmware did not reach the site host'}},
            'west': {},
        }
        rows = fleet_rows(hostvars, ['north', 'south', 'east', 'west'])
        self.assertEqual([(r['site'], r['unit'], r['result'], r['reason']) for r in rows], [
            ('north', '1A07', 'ok', None), ('north', '1A08', 'failed', 'busy'),
            ('south', None, 'failed', 'not_located'),
            ('east', None, 'failed', None),
            ('west', None, 'not run', None)])
        self.assertEqual(rows[2]['message'], '3 expected')
        self.assertEqual([row['reset'] for row in rows], [True, None, None, None, None])

    def test_table_counts_sites_in_singular_and_plural(self):
        row = {'unit': '1A07', 'result': 'ok', 'reason': None, 'records': 3, 'seconds': 0.5, 'resends': 0}
        for sites, count in ((['north'], '1 site: 1 ok'), (['north', 'south'], '2 sites: 2 ok')):
            table = fleet_table([dict(row, site=site) for site in sites])
            self.assertEqual(table.splitlines()[-1], count)


if __name__ == '__main__':
    unittest.main()
