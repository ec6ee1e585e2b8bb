#!/usr/bin/python3
"""Checks a run's JSON lines and prints a digest of them, one line an event.

Usage: json_check.py SCHEMA FILE [--text FILE [--volatile KEY,...]]

Every line must end with a line end, parse as one JSON object (no NaN, no
duplicate keys), validate against the schema, and keep to the rules of the
lines: start first and end last, each once; t_s never going back; no null;
a key of one type wherever it stands in events of one type. With --text,
every value in a reply's service object must stand in the transcript of a
run of the same service without --json (but the keys named volatile, which
change from run to run). Exit 0 with the digest on standard output, else 1
with the fault on standard error.
"""
import json
import sys

import jsonschema

VOLATILE_ALWAYS = set()


def fail(text):
    sys.stderr.write("json_check: %s\n" % text)
    sys.exit(1)


def no_duplicates(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key in %r" % keys)
    return dict(pairs)


def reject_constant(name):
    raise ValueError("not JSON: %s" % name)


def kind(value):
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, (int, float)):
        return "number"
    return type(value).__name__


def walk(value, path, types, where):
    if value is None:
        fail("%s: %s is null" % (where, path))
    if isinstance(value, dict):
        for key, inner in value.items():
            walk(inner, path + "." + key, types, where)
    elif isinstance(value, list):
        for inner in value:
            walk(inner, path + "[]", types, where)
    seen = types.setdefault(path, kind(value))
    if seen != kind(value):
        fail("%s: %s is a %s here and a %s before" % (where, path, kind(value), seen))


def scalars(value, key=None):
    if isinstance(value, dict):
        for inner_key, inner in value.items():
            yield from scalars(inner, inner_key)
    elif isinstance(value, list):
        for inner in value:
            yield from scalars(inner, key)
    else:
        yield key, value


def shown(value, text):
    if isinstance(value, bool):
        return True
    if isinstance(value, int):
        return str(value) in text or ("%x" % value) in text
    if isinstance(value, float):
        return ("%.3f" % value) in text or str(value) in text
    return value in text


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        fail(__doc__)
    schema = json.load(open(args[0]))
    validator = jsonschema.Draft202012Validator(schema)
    raw = open(args[1], "rb").read()
    text, volatile = None, set(VOLATILE_ALWAYS)
    if "--text" in args:
        text = open(args[args.index("--text") + 1], "rb").read().decode("latin-1")
    if "--volatile" in args:
        volatile |= set(args[args.index("--volatile") + 1].split(","))
    if raw and not raw.endswith(b"\n"):
        fail("the last line has no line end")
    events, types, last_t = [], {}, 0.0
    for number, line in enumerate(raw.decode("utf-8").split("\n")[:-1], 1):
        where = "line %d" % number
        try:
            event = json.loads(line.rstrip("\r"), object_pairs_hook=no_duplicates, parse_constant=reject_constant)
        except ValueError as error:
            fail("%s: %s: %r" % (where, error, line))
        if not isinstance(event, dict):
            fail("%s: not an object" % where)
        for error in validator.iter_errors(event):
            fail("%s: %s at %s: %r" % (where, error.message, list(error.absolute_path), line))
        walk(event, event["type"], types, where)
        if event["t_s"] < last_t:
            fail("%s: t_s went back" % where)
        last_t = event["t_s"]
        events.append(event)
    if not events:
        fail("no lines")
    kinds = [event["type"] for event in events]
    if kinds[0] != "start" or kinds.count("start") != 1:
        fail("start is not first and alone: %r" % kinds)
    if kinds[-1] != "end" or kinds.count("end") != 1:
        fail("end is not last and alone: %r" % kinds)
    for event in events:
        if text is not None and "service" in event:
            for key, value in scalars(event["service"]):
                if key not in volatile and key != "request" and not shown(value, text):
                    fail("the item %s = %r is not in the transcript" % (key, value))
        digest = [event["type"]]
        for key in ("seq", "match", "bytes", "call", "code", "fatal", "sent", "answered", "late", "duplicate",
                    "failed", "mismatched", "replies", "status", "reason", "kind", "probe", "service_fault"):
            if key in event:
                digest.append("%s=%s" % (key, json.dumps(event[key])))
        if "not_reply" in event:
            digest.append("not_reply")
        if "service" in event:
            digest.append("service=%s" % json.dumps(event["service"], sort_keys=True))
        print(" ".join(digest))


main()
