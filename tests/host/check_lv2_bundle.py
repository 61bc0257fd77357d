#!/usr/bin/env python3
"""Reads the built LV2 bundle as LV2 hosts do and checks its metadata.

- every choice parameter's scale points carry its plain values (0, 1, 2...) with its labels,
  every toggle's carry 0 "Off" and 1 "On";
- every range value (default, minimum, maximum, scale point) is a float literal;
- the plug-in names its licence and its maker's e-mail;
- the plug-in is of the LV2 classes of its VST3 categories (dynamics, equaliser) and nothing else;
  its maintainer and release sit on the project node it refers to (lv2:project, a doap:Project);
- lilv (lv2info) loads the bundle without an error and files the plug-in under one of its classes;
- sord_validate, against LV2's own standard schemas (not other vendors' bundles), reports
  nothing but JUCE's own way of marking enumerated parameters (lv2:portProperty on an
  lv2:Parameter, which hosts read).

Usage: check_lv2_bundle.py <bundle folder> <plug-in URI>
"""

import os
import re
import subprocess
import sys
from pathlib import Path

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
DOAP = "http://usefulinc.com/ns/doap#"
FOAF = "http://xmlns.com/foaf/0.1/"
XSD = "http://www.w3.org/2001/XMLSchema#"
FLOAT_TYPES = {XSD + "decimal", XSD + "double", XSD + "float"}
GPL = "http://usefulinc.com/doap/licenses/gpl"
PLUGIN_CLASSES = {LV2 + "Plugin", LV2 + "DynamicsPlugin", LV2 + "EQPlugin"}
# lv2info's names for those classes, from the LV2 schemas.
CLASS_LABELS = {"Dynamics Plugin", "Equaliser Plugin"}
EMAIL = "mailto:support@vornel.audio"

# The choices as the parameter layout defines them, in the order of their plain values.
CHOICES = {
    "OS_FACTOR": ["1x", "2x", "4x"],
    "HP_SLOPE": ["12 dB/Oct", "18 dB/Oct", "24 dB/Oct"],
    "LP_SLOPE": ["12 dB/Oct", "18 dB/Oct", "24 dB/Oct"],
    "SAT_MACHINE": ["Master", "Classic", "Vintage"],
    "SAT_SPEED": ["15 ips", "30 ips"],
    "DIST_STYLE": ["Tube", "Iron", "Excite", "Clip"],
    "CONSOLE_MODE": ["Clean", "Thick", "Punch", "Focus"],
}

TERM = r'(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@[\w-]+)?)'
TRIPLE = re.compile(r"^" + TERM + r"\s+" + TERM + r"\s+" + TERM + r"\s*\.\s*$")

failures = []


def fail(message):
    failures.append(message)


def read_triples(path):
    """The file's triples, parsed by sord (sordi), as (subject, predicate, object) strings."""
    result = subprocess.run(["sordi", "-i", "turtle", "-o", "ntriples", path.resolve().as_uri()],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        fail("sordi could not read %s: %s" % (path.name, result.stderr.strip()))
        return []
    triples = []
    for line in result.stdout.splitlines():
        match = TRIPLE.match(line)
        if match:
            triples.append(match.groups())
        elif line.strip():
            fail("unreadable N-Triples line: " + line)
    return triples


def iri(name):
    return "<" + name + ">"


def literal(term):
    """(text, datatype IRI or None) of a literal term."""
    match = re.match(r'^"((?:[^"\\]|\\.)*)"(?:\^\^<([^>]*)>)?', term)
    return (match.group(1), match.group(2)) if match else (None, None)


def check_parameters(triples, plugin_uri):
    by_subject = {}
    for s, p, o in triples:
        by_subject.setdefault(s, []).append((p, o))

    def values(subject, predicate):
        return [o for p, o in by_subject.get(subject, []) if p == iri(predicate)]

    parameters = [s for s, p, o in triples if p == iri(RDF + "type") and o == iri(LV2 + "Parameter")]
    if len(parameters) != 74:
        fail("%d parameters in dsp.ttl, expected 74" % len(parameters))

    # Every range value anywhere (parameters, control ports, scale points) is a float literal.
    for s, p, o in triples:
        if p in (iri(LV2 + "default"), iri(LV2 + "minimum"), iri(LV2 + "maximum"), iri(RDF + "value")):
            text, datatype = literal(o)
            if datatype not in FLOAT_TYPES:
                fail("%s %s %s is not a float" % (s, p, o))

    seen_choices = set()
    for parameter in parameters:
        name = parameter.strip("<>").rsplit(":", 1)[-1]
        points = values(parameter, LV2 + "scalePoint")
        properties = values(parameter, LV2 + "portProperty")
        if not points:
            continue
        if iri(LV2 + "enumeration") not in properties:
            fail(name + " has scale points but is not an enumeration")
        toggled = iri(LV2 + "toggled") in properties
        if toggled:
            expected = ["Off", "On"]
        elif name in CHOICES:
            expected = CHOICES[name]
            seen_choices.add(name)
        else:
            fail(name + " is an enumerated parameter that this check does not know")
            continue

        found = []
        for point in points:
            labels = [literal(o)[0] for o in values(point, RDFS + "label")]
            numbers = [float(literal(o)[0]) for o in values(point, RDF + "value")]
            if len(labels) != 1 or len(numbers) != 1:
                fail("%s: a scale point without one label and one value" % name)
                continue
            found.append((numbers[0], labels[0]))
        found.sort()
        wanted = [(float(i), label) for i, label in enumerate(expected)]
        if found != wanted:
            fail("%s: scale points %s, expected %s" % (name, found, wanted))

        low = [float(literal(o)[0]) for o in values(parameter, LV2 + "minimum")]
        high = [float(literal(o)[0]) for o in values(parameter, LV2 + "maximum")]
        if low != [0.0] or high != [float(len(expected) - 1)]:
            fail("%s: range %s..%s, expected 0..%d" % (name, low, high, len(expected) - 1))

    for name in sorted(set(CHOICES) - seen_choices):
        fail(name + " has no scale points")

    plugin = iri(plugin_uri)
    if values(plugin, DOAP + "license") != [iri(GPL)]:
        fail("licence %s, expected %s" % (values(plugin, DOAP + "license"), GPL))

    classes = {o.strip("<>") for o in values(plugin, RDF + "type")}
    if classes != PLUGIN_CLASSES:
        fail("plug-in classes %s, expected %s" % (sorted(classes), sorted(PLUGIN_CLASSES)))
    projects = values(plugin, LV2 + "project")
    if len(projects) != 1 or values(projects[0], RDF + "type") != [iri(DOAP + "Project")]:
        fail("the plug-in refers to no one doap:Project (lv2:project %s)" % projects)
        return
    project = projects[0]
    for name in ("maintainer", "release"):
        if values(plugin, DOAP + name) or len(values(project, DOAP + name)) != 1:
            fail("doap:%s belongs on the project node, once" % name)
    if [literal(o)[0] for o in values(project, DOAP + "name")] != ["Vornel"]:
        fail("the project is not named Vornel")
    mailboxes = [o for m in values(project, DOAP + "maintainer") for o in values(m, FOAF + "mbox")]
    if mailboxes != [iri(EMAIL)]:
        fail("maker's e-mail %s, expected %s" % (mailboxes, EMAIL))


def check_with_lilv(bundle, plugin_uri):
    # The schemas too: lilv knows the plug-in classes from them.
    environment = dict(os.environ, LV2_PATH=str(bundle.resolve().parent) + ":/usr/lib/lv2")
    result = subprocess.run(["lv2info", plugin_uri], capture_output=True, text=True, env=environment, check=False)
    # lilv reports on stderr; stdout names the bundle's folder, which may hold any word ("xerror").
    if result.returncode != 0 or "error" in result.stderr.lower():
        fail("lv2info: exit %d\n%s%s" % (result.returncode, result.stdout, result.stderr))
        return
    if "Author Email:      " + EMAIL not in result.stdout:
        fail("lv2info shows no maker's e-mail " + EMAIL)
    shown = re.search(r"^\s*Class:\s+(.*)$", result.stdout, re.MULTILINE)
    if shown is None or shown.group(1).strip() not in CLASS_LABELS:
        fail("lv2info files the plug-in under %s, expected one of %s"
             % (shown.group(1) if shown else "no class", sorted(CLASS_LABELS)))
    if "Bundle:            " + bundle.resolve().as_uri() not in result.stdout:
        fail("lv2info found the plug-in outside the built bundle")


# LV2's own standard bundles (Debian's lv2-dev): the schemas the bundle is checked
# against. Other vendors' bundles in the LV2 path are not schemas, and their faults are not ours.
LV2_STANDARD_BUNDLES = ("atom", "buf-size", "core", "data-access", "dynmanifest", "event", "instance-access",
                      "log", "midi", "morph", "options", "parameters", "patch", "port-groups", "port-props",
                      "presets", "resize-port", "schemas", "state", "time", "ui", "units", "uri-map", "urid",
                      "worker")


def lv2_schemas():
    """The standard bundles' Turtle files, each bundle taken from the first folder of the LV2
    path that holds it, then from /usr/lib/lv2, where lv2-dev installs them."""
    path = os.environ.get("LV2_PATH") or "~/.lv2:/usr/local/lib/lv2:/usr/lib/lv2"
    folders = [Path(f).expanduser() for f in path.split(":") if f] + [Path("/usr/lib/lv2")]
    schemas = []
    for name in LV2_STANDARD_BUNDLES:
        bundles = [f / (name + ".lv2") for f in folders if (f / (name + ".lv2") / "manifest.ttl").is_file()]
        if not bundles:
            fail("the LV2 standard bundle %s.lv2 is in none of %s (lv2-dev installs it)" % (name, path))
            continue
        schemas += sorted(str(p) for p in bundles[0].glob("*.ttl"))
    return schemas


def check_with_sord_validate(bundle, triples_by_file):
    schemas = lv2_schemas()
    files = [str(bundle / name) for name in ("manifest.ttl", "dsp.ttl", "ui.ttl")]
    result = subprocess.run(["sord_validate"] + schemas + files, capture_output=True, text=True, check=False)
    # Each report is an "error: ..." line followed by the triple, one term a line.
    reports = re.split(r"^(?=error: )", result.stdout + result.stderr, flags=re.MULTILINE)
    allowed = 0
    for report in reports:
        report = report.strip()
        if not report.startswith("error:"):
            continue
        lines = [line.strip() for line in report.splitlines() if line.strip()]
        juce_enumeration = (lines[0] == "error: Subject not in domain <%sPort>" % LV2
                            and len(lines) >= 3 and lines[2] == LV2 + "portProperty")
        if juce_enumeration:
            allowed += 1
        else:
            fail("sord_validate: " + " | ".join(lines))
    print("sord_validate: %d reports of lv2:portProperty on parameters (JUCE's enumeration marks), nothing else" % allowed)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    bundle, plugin_uri = Path(argv[1]), argv[2]
    triples = read_triples(bundle / "dsp.ttl")
    check_parameters(triples, plugin_uri)
    check_with_lilv(bundle, plugin_uri)
    check_with_sord_validate(bundle, triples)
    for message in failures:
        print("FAIL: " + message)
    if not failures:
        print("LV2 metadata: OK")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
