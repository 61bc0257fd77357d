#!/usr/bin/env python3
"""Mends the Turtle files that JUCE 7.0.5 writes into the built LV2 bundle.

JUCE gives choice parameters scale points in normalised values on a plain range, writes whole
numbers as integer literals, leaves the licence out and writes the maker's e-mail as a bare
address. Hosts read the plain range, so the scale points get plain values; every range value
becomes a float literal. Running it twice changes nothing.

Usage: mend_lv2_ttl.py <bundle folder> <maker e-mail> <licence IRI>
"""

import re
import sys
from pathlib import Path

NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"
RANGE_VALUE = re.compile(r"(\b(?:lv2:default|lv2:minimum|lv2:maximum|rdf:value)\s+)(" + NUMBER + r")(?=\s*[;.\]\s])")
BLOCK_START = re.compile(r"^plug:\S+\n\ta lv2:Parameter ;$", re.MULTILINE)
SCALE_VALUE = re.compile(r"(\brdf:value\s+)(" + NUMBER + r")")


def float_literal(value):
    """A Turtle literal that LV2 hosts read as a float (a decimal or a double, never an integer)."""
    text = repr(float(value))
    return text if ("." in text or "e" in text or "inf" in text or "nan" in text) else text + ".0"


def range_of(block, name):
    match = re.search(r"\blv2:" + name + r"\s+(" + NUMBER + r")", block)
    return float(match.group(1)) if match else None


def mend_parameter(block):
    """Gives the i-th of n scale points the plain value minimum + i * (maximum - minimum) / (n - 1)."""
    points = list(SCALE_VALUE.finditer(block))
    low, high = range_of(block, "minimum"), range_of(block, "maximum")
    if len(points) < 2 or low is None or high is None:
        return block
    count = len(points)
    pieces, last = [], 0
    for i, point in enumerate(points):
        plain = low + (high - low) * i / (count - 1)
        if abs(plain - round(plain)) < 1e-6:
            plain = float(round(plain))
        pieces.append(block[last:point.start(2)])
        pieces.append(float_literal(plain))
        last = point.end(2)
    pieces.append(block[last:])
    return "".join(pieces)


def mend_dsp(text, email, licence):
    starts = [m.start() for m in BLOCK_START.finditer(text)]
    out, last = [], 0
    for start in starts:
        end = text.find(" .\n", start)
        end = len(text) if end < 0 else end + 3
        out.append(text[last:start])
        out.append(mend_parameter(text[start:end]))
        last = end
    out.append(text[last:])
    text = "".join(out)

    text = RANGE_VALUE.sub(lambda m: m.group(1) + float_literal(m.group(2)), text)

    # The maker's e-mail as a mailto: IRI; a bare address would resolve against the bundle.
    text = re.sub(r"foaf:mbox <(?:mailto:)?[^>]*>", "foaf:mbox <mailto:" + email + ">", text)

    plugin = re.search(r"^<[^>]+>\n\tui:ui [^\n]*\n\ta lv2:Plugin ;$|^<[^>]+>\n\ta lv2:Plugin ;$", text, re.MULTILINE)
    if plugin is not None:
        head = plugin.group(0)
        if "doap:Project" not in head:
            text = text.replace(head, head.replace("a lv2:Plugin ;", "a lv2:Plugin , doap:Project ;"), 1)
    if "doap:license" not in text:
        text = re.sub(r"^(\tdoap:name [^\n]*\n)", r"\1\tdoap:license <" + licence + "> ;\n", text, count=1,
                      flags=re.MULTILINE)

    # The state key of the factory programs (manifest.ttl's presets), declared so that readers
    # know the property.
    if "plug:Program\n" not in text:
        text += ("\nplug:Program\n"
                 "\ta rdf:Property ;\n"
                 "\trdfs:label \"Program\" ;\n"
                 "\trdfs:comment \"The index of a factory program, as a preset's state stores it.\" ;\n"
                 "\trdfs:range xsd:int .\n")
    return text


def mend_ui(text):
    # The options interface is extension data (listed there too), not a feature; "no user
    # resize" is a feature (listed there too), not extension data.
    text = re.sub(r"(lv2:optionalFeature\s+(?:[^;]*?))opts:interface ,\s*", r"\1", text)
    return re.sub(r"(lv2:extensionData\s+(?:[^;]*?))ui:noUserResize ,\s*", r"\1", text)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    bundle, email, licence = Path(argv[1]), argv[2], argv[3]
    dsp, ui = bundle / "dsp.ttl", bundle / "ui.ttl"
    if not dsp.is_file():
        sys.stderr.write("no dsp.ttl in %s\n" % bundle)
        return 1
    dsp.write_text(mend_dsp(dsp.read_text(encoding="utf-8"), email, licence), encoding="utf-8")
    if ui.is_file():
        ui.write_text(mend_ui(ui.read_text(encoding="utf-8")), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
