#!/usr/bin/python
# -*- coding: utf-8 -*-
# Gives one unit a new IPv4 address with `velctl set-ip --json`.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: set_ip
short_description: Set a VEL unit's IP address with velctl
version_added: 0.1.0
description:
  - Locates the unit first; when it already reports I(new_address) nothing is sent and the task is not changed. The addresses are compared as numbers, read by velctl's rules, so C(0xC0.168.1.99) is the address C(192.168.1.99).
  - An I(new_address) that velctl cannot read fails the task before anything is sent.
  - Otherwise runs C(velctl set-ip UNIT NEW_ADDRESS --json) on the managed host, which refuses 0.0.0.0, 255.255.255.255, 127.x.x.x, multicast addresses and an address another located unit reports, unless I(force).
options:
  unit:
    description:
      - The unit, by its key (one to four hex digits, such as C(1A07)) or the IP address it reports.
    type: str
    required: true
  new_address:
    description:
      - The unit's new IPv4 address, read by velctl's rules (three dots, each part decimal or C($)/C(x)/C(0x) hex).
    type: str
    required: true
  force:
    description:
      - Give the address even when velctl would refuse it (C(--force)).
    type: bool
    default: false
extends_documentation_fragment:
  - vel.loader.velctl
  - vel.loader.velctl.exchange
attributes:
  check_mode:
    support: full
    details: Locates the unit and reports it as changed when it answered with another address; sends no new address.
author:
  - vel-loader developers
'''

EXAMPLES = r'''
- name: Move unit 1A07 into the site's plan
  vel.loader.set_ip:
    unit: 1A07
    new_address: 10.20.0.17
    interface: [eth1]
'''

RETURN = r'''
unit:
  description: The unit's result; in check mode the located unit with I(result) C(would set-ip).
  returned: when the unit answered
  type: dict
  contains:
    unit:
      description: The unit's key.
      type: str
    ok:
      description: Whether the unit answered with its new address.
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
    ip:
      description: The address the unit reports after the change.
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
from ansible_collections.vel.loader.plugins.module_utils.velctl import (
    Velctl, address_octets, exchange_argument_spec, find_located, finish, located_entry, unit_command)


def main():
    spec = exchange_argument_spec()
    spec.update(unit=dict(type='str', required=True), new_address=dict(type='str', required=True),
                force=dict(type='bool', default=False))
    module = AnsibleModule(argument_spec=spec, supports_check_mode=True)
    params = module.params
    wanted = address_octets(params['new_address'])
    if wanted is None:
        module.fail_json(msg="'%s' is not a valid IP address" % params['new_address'])
    velctl = Velctl(module)
    rc, unit, failures = find_located(velctl, params['unit'])
    if unit is None:
        finish(module, velctl, rc, failures, changed=False)
    if address_octets(unit['address']) == wanted:
        finish(module, velctl, rc, failures, changed=False, unit=located_entry(unit, 'ok'))
    if module.check_mode:
        finish(module, velctl, rc, failures, changed=True, unit=located_entry(unit, 'would set-ip'))
    unit_command(module, velctl, 'set-ip', [params['new_address']] + (['--force'] if params['force'] else []))

if __name__ == '__main__':
    main()
