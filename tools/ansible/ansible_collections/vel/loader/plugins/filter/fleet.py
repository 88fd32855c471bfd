# -*- coding: utf-8 -*-
# Filters that gather the sites' results into one report on the control host.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

COLUMNS = ('site', 'unit', 'result', 'reason', 'records', 'total', 'seconds', 'resends', 'sha256')


def _row(site, unit=None, result='failed', reason=None, message='', **counts):
    row = dict((column, None) for column in COLUMNS + ('reset',))
    row.update(counts)
    row.update(site=site, unit=unit, result=result, reason=reason, message=message)
    return row


def fleet_rows(hostvars, sites, fact='fleet_outcome'):
    """One row per unit of each site, from the module result each site keeps
    in the fact `fact` (vel.loader.program's, or vel.loader.units' when the
    locate failed); `reset` says whether a reset after programming answered
    (null when none was sent).  A failure that names no unit of the results is a row of
    its own; a site without the fact (its batch never ran) is `not run`."""
    rows = []
    for site in sites:
        outcome = hostvars[site].get(fact)
        if not outcome:
            rows.append(_row(site, result='not run'))
            continue
        results = [unit for unit in outcome.get('units', []) if 'result' in unit]
        for unit in results:
            counts = dict((column, unit.get(column)) for column in COLUMNS[4:])
            rows.append(_row(site, unit['unit'], unit['result'], unit.get('reason'),
                             '; '.join(unit.get('lines', [])), reset=unit.get('reset', {}).get('ok'), **counts))
        reported = set(unit['unit'] for unit in results)
        for failure in outcome.get('failures', []):
            if failure.get('unit') is None or failure['unit'] not in reported:
                rows.append(_row(site, failure.get('unit'), 'failed', failure.get('reason'), failure.get('message', '')))
        if not results and not outcome.get('failures'):
            rows.append(_row(site, result='failed' if outcome.get('failed') else 'no units',
                             message=outcome.get('msg', '')))
    return rows


def _cell(value):
    if value is None:
        return '-'
    if isinstance(value, float):
        return '%.3f' % value
    return str(value)


def fleet_table(rows):
    """The rows as a text table, one line per row, then a count by result."""
    columns = ('site', 'unit', 'result', 'reason', 'records', 'seconds', 'resends')
    cells = [[column.upper() for column in columns]] + [[_cell(row[column]) for column in columns] for row in rows]
    widths = [max(len(line[i]) for line in cells) for i in range(len(columns))]
    lines = ['  '.join(cell.ljust(width) for cell, width in zip(line, widths)).rstrip() for line in cells]
    counts = {}
    for row in rows:
        counts[row['result']] = counts.get(row['result'], 0) + 1
    sites = len(set(row['site'] for row in rows))
    lines.append('%d %s: %s' % (sites, 'site' if sites == 1 else 'sites',
                                 ', '.join('%d %s' % (counts[r], r) for r in sorted(counts))))
    return '\n'.join(lines) + '\n'


class FilterModule(object):

    def filters(self):
        return {'fleet_rows': fleet_rows, 'fleet_table': fleet_table}
