#!/usr/bin/python
# -*- coding: utf-8 -*-
# Resets one unit with `velctl reset --json`.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: reset
short_description: Reset a VEL unit with velctl
version_added: 0.1.0
description:
  - Runs C(velctl reset UNIT --json) on the managed host; the unit leaves loader mode, and starts its image when it holds a whole one.
options:
  unit:
    description:
      - The unit, by its key (one to four hex digits, such as C(1A07)) or the IP address it reports.
    type: str
    required: true
extends_documentation_fragment:
  - vel.loader.velctl
  - vel.loader.velctl.exchange
attributes:
  check_mode:
    support: full
    details: Locates the unit and reports it as changed when it answered; sends no reset.
author:
  - vel-loader developers
'''

EXAMPLES = r'''
- name: Start the new image
  vel.loader.reset:
    unit: 1A07
    address: 192.168.1.20
'''

RETURN = r'''
unit:
  description: The unit's result; in check mode the located unit with I(result) C(would reset).
  returned: when the unit answered
  type: dict
  contains:
    unit:
      description: The unit's key.
      type: str
    ok:
      description: Whether the unit answered the reset.
      type: bool
    result:
      description: C(ok), C(failed) or C(interrupted).
      type: str
    reason:
      description: Why it failed (see I(failures)), null when it did not.
      type: str
    status:
      description: The status word of its answer.
      type: str
    flags:
      description: The status word's flags in words.
      type: list
      elements: str
    lines:
      description: velctl's lines for the unit (the unit's report).
      type: list
      elements: str
rc:
  description: velctl's exit code.
  returned: always
  type: int
failures:
  description:
    - One entry for each failure, empty on success.
    - I(unit) and I(reason) are those of velctl's event (a C(result), C(interrupted) or C(error) event); I(unit) is null when the failure names no unit, I(message) is velctl's text.
    - I(reason) is one of velctl's reasons, C(not_located), C(timeout), C(not_in_loader_mode), C(record_error), C(io), C(send_failed), C(busy), C(interrupted), C(another_master), C(second_source), C(usage) or C(unexpected); C(unexpected) also when velctl ended without an event that says why.
  returned: always
  type: list
  elements: dict
schema_validated:
  description: Whether velctl's events were checked against the event schema.
  returned: always
  type: bool
commands:
  description: Each velctl command line the module ran.
  returned: always
  type: list
  elements: list
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vel.loader.plugins.module_utils.velctl import Velctl, exchange_argument_spec, unit_command


def main():
    spec = exchange_argument_spec()
    spec.update(unit=dict(type='str', required=True))
    module = AnsibleModule(argument_spec=spec, supports_check_mode=True)
    unit_command(module, Velctl(module), 'reset', [])


if __name__ == '__main__':
    main()
