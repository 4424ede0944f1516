#!/usr/bin/python3
"""What a screen reader gets from a program over the AT-SPI bus, for the tests to read.

  atspi_probe.py tree APP           prints APP's accessible tree as one JSON object and exits
  atspi_probe.py listen APP OUT     appends APP's events to OUT, one JSON object a line, until
                                    it is ended; the line "listening" on standard output says
                                    it has begun

A node is {"role", "name", "description", "states", "children"}; an event is {"type", "role",
"name", "detail1"}. Runs with the system's Python, which has pyatspi (python3-pyatspi)."""

import json
import sys
import time

import pyatspi

EVENTS = [
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:showing",
    "object:property-change:accessible-name",
]
STATES = {
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_SHOWING: "showing",
    pyatspi.STATE_ENABLED: "enabled",
}


def find_application(name, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    raise SystemExit("no application named %r on the accessibility bus" % name)


def node_of(accessible):
    states = accessible.getState()
    return {
        "role": accessible.getRoleName(),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "states": [word for state, word in STATES.items() if states.contains(state)],
        "children": [node_of(child) for child in accessible if child is not None],
    }


def print_tree(name):
    print(json.dumps(node_of(find_application(name))), flush=True)


def listen(name, out_path):
    find_application(name)
    out = open(out_path, "a", encoding="utf-8")

    def record(event):
        try:
            if event.host_application is None or event.host_application.name != name:
                return
            source = event.source
            line = {
                "type": event.type,
                "role": source.getRoleName() if source else "",
                "name": (source.name or "") if source else "",
                "detail1": event.detail1,
            }
        except Exception:  # an object gone before it could be asked
            return
        out.write(json.dumps(line) + "\n")
        out.flush()

    pyatspi.Registry.registerEventListener(record, *EVENTS)
    print("listening", flush=True)
    pyatspi.Registry.start()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "tree":
        print_tree(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "listen":
        listen(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
