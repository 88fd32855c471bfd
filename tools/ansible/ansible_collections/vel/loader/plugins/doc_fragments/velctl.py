# -*- coding: utf-8 -*-
# The options every module of vel.loader takes: where velctl is, where its
# requests go, and the schema its events are checked against.
from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  velctl_path:
    description:
      - The velctl program to run on the managed host.
      - A name without a slash is looked up in C(PATH); a path must name an executable file.
    type: path
    default: velctl
  address:
    description:
      - Where velctl sends its requests (C(--address)), either the units' multicast group, one unit's IPv4 address or a host name.
      - Without it (and without I(config)) velctl takes C([Net] Address) from the first INI file of the managed host's user that exists, as the window does
        (C(vel-loader.INI) or C(vel-loader.ini) beside velctl's executable, C($XDG_CONFIG_HOME/vel-loader/vel-loader.ini)
        (C(~/.config/vel-loader/vel-loader.ini) when C(XDG_CONFIG_HOME) is unset), C(/etc/xdg/vel-loader/vel-loader.ini)),
        and uses the units' group C(230.10.10.11) when no file exists or the file has no C(Address).
      - The module runs with the environment of the user Ansible logs in as (with C(become), of the user it becomes), so that user's files decide.
    type: str
  config:
    description:
      - An INI file on the managed host whose C([Net] Address) (and C(Interface), unless I(interface) is given) velctl takes (C(--config)), in place of the user's INI files.
      - A file that is missing or has no C(Address) fails the task, and so does I(config) together with I(address) (velctl's usage errors, C(rc) 2).
    type: path
  interface:
    description:
      - The interfaces requests to a multicast address leave by (C(--interface), once for each); a name or one of the host's IPv4 addresses.
      - Without it the C(Interface) of the INI file that gives the address is used (see I(address) and I(config)); with neither, the system chooses.
    type: list
    elements: str
  all_interfaces:
    description:
      - Search every interface that is up and carries multicast (C(--all-interfaces)).
    type: bool
    default: false
  wait:
    description:
      - How long a locate listens, in seconds (C(--wait)); velctl's default is 1.
    type: float
  schema:
    description:
      - The JSON Schema of velctl's events on the managed host; every event velctl writes is checked against it, and an event that does not match fails the task.
      - When the file does not exist, or the Python module C(jsonschema) cannot be imported on the managed host, the events are read without that check and C(schema_validated) is false.
      - An empty string turns the check off.
    type: path
    default: /usr/share/vel-loader/velctl-events.schema.json
notes:
  - The modules run the installed velctl with C(--json) and read its events; they never send a request of their own.
  - velctl's unit locks keep two velctl processes of one host and one user from serving the same unit at once; a unit another process holds fails with reason C(busy).
requirements:
  - velctl on the managed host (package vel-loader)
'''

    EXCHANGE = r'''
options:
  timeout:
    description:
      - How long velctl waits for each of the unit's answers, in seconds (C(--timeout)); velctl's default depends on the command.
    type: float
  retries:
    description:
      - How often velctl sends an unanswered request again (C(--retries)).
    type: int
'''
