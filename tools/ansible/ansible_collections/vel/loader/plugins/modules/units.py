#!/usr/bin/python
# -*- coding: utf-8 -*-
# Locates the units on the managed host's segment with `velctl locate --json`.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: units
short_description: Locate the VEL units a host can reach, as facts
version_added: 0.1.0
description:
  - Runs C(velctl locate --json) on the managed host and returns each unit that answered, also as the fact C(vel_units).
  - A locate only asks the units for their status; it changes nothing.
options:
  expect:
    description:
      - Fail when fewer than this many units answer (C(--expect)).
    type: int
extends_documentation_fragment:
  - vel.loader.velctl
attributes:
  check_mode:
    support: full
    details: The locate changes nothing, so it runs in check mode as well.
  facts:
    support: full
author:
  - vel-loader developers
'''

EXAMPLES = r'''
- name: Find the units of the site's service network
  vel.loader.units:
    interface: [eth1]
    wait: 2
    expect: 8

- name: Show them
  ansible.builtin.debug:
    msg: "{{ vel_units | map(attribute='key') | join(', ') }}"
'''

RETURN = r'''
ansible_facts:
  description: The facts this module sets.
  returned: always
  type: dict
  contains:
    vel_units:
      description: The units that answered, as in I(units).
      type: list
      elements: dict
units:
  description: One entry per unit that answered (with several interfaces, per unit and interface).
  returned: always
  type: list
  elements: dict
  contains:
    key:
      description: The unit's key, four hex digits.
      type: str
      sample: 1A07
    address:
      description: The IPv4 address the unit reports.
      type: str
      sample: 192.168.1.20
    status:
      description: The unit's status word, four hex digits.
      type: str
      sample: '4000'
    flags:
      description: The status word's flags in words.
      type: list
      elements: str
      sample: [in loader mode]
    interface:
      description: The interface the unit answered on, when velctl searched named interfaces.
      type: str
      returned: with I(interface) or I(all_interfaces)
    also_on:
      description: The other interfaces the unit answered on.
      type: list
      elements: str
      returned: with I(interface) or I(all_interfaces)
rc:
  description: velctl's exit code.
  returned: always
  type: int
failures:
  description:
    - The failure velctl reported, empty on success; I(reason) C(not_located) when fewer units than I(expect) (or none) answered.
  returned: always
  type: list
  elements: dict
schema_validated:
  description: Whether velctl's events were checked against the event schema.
  returned: always
  type: bool
commands:
  description: The velctl command line the module ran.
  returned: always
  type: list
  elements: list
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vel.loader.plugins.module_utils.velctl import (
    EXIT_OK, Velctl, common_argument_spec, failure_message)


def main():
    spec = common_argument_spec()
    spec.update(expect=dict(type='int'))
    module = AnsibleModule(argument_spec=spec, supports_check_mode=True)
    velctl = Velctl(module)
    rc, units, failures = velctl.locate(module.params['expect'])
    result = dict(
        changed=False,
        rc=rc,
        units=units,
        ansible_facts=dict(vel_units=units),
        failures=failures,
        schema_validated=velctl.validated,
        commands=velctl.commands,
    )
    if rc != EXIT_OK:
        module.fail_json(msg=failure_message(rc, failures), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
