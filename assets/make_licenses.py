#!/usr/bin/env python3
"""Writes assets/licenses.json, the notices built into the program, from the
Debian copyright files of what the build links and embeds.

Run on Debian 12 with the build's packages installed:
    python3 assets/make_licenses.py > assets/licenses.json
The document is checked in; its tests read it back."""
import hashlib
import json
import sys

DOC = "/usr/share/doc/{}/copyright"
COMMON = "/usr/share/common-licenses/{}"


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().rstrip("\n")


texts = []
index = {}


def text(key, body):
    if key not in index:
        index[key] = len(texts)
        texts.append(body)
    return index[key]


def deb(package):
    return {"file": f"debian/{package}/copyright", "text": text(("deb", package), read(DOC.format(package)))}


def common(name):
    return {"file": name, "text": text(("common", name), read(COMMON.format(name)))}


def literal(file, body):
    return {"file": file, "text": text(("lit", file), body)}


PROGGY = """ProggyClean.ttf
Copyright (c) 2004, 2005 Tristan Grimmer

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE."""

BOTH = ["windows", "linux"]
components = [
    # Put in by the compiler.
    {"kind": "toolchain", "name": "GCC runtime (libgcc, libstdc++)", "version": "12.2.0",
     "license": "GPL-3.0-or-later WITH GCC-exception-3.1", "targets": BOTH,
     "note": "The runtime library exception lets programs built with GCC carry these parts under any licence.",
     "texts": [deb("libgcc-s1"), common("GPL-3")]},
    {"kind": "toolchain", "name": "MinGW-w64 runtime", "version": "10.0.0",
     "license": "ZPL-2.1 AND LicenseRef-Public-Domain", "targets": ["windows"],
     "texts": [deb("mingw-w64-common")]},
    {"kind": "toolchain", "name": "winpthreads", "version": "10.0.0",
     "license": "MIT AND BSD-3-Clause", "targets": ["windows"],
     "note": "Part of MinGW-w64: see the mingw-w64-libraries/winpthreads sections.",
     "texts": [deb("mingw-w64-common")]},
    # Fonts built into the program.
    {"kind": "font", "name": "Open Sans", "version": "1.11",
     "license": "Apache-2.0", "targets": BOTH,
     "texts": [deb("fonts-open-sans"), common("Apache-2.0")]},
    {"kind": "font", "name": "DejaVu Sans Mono", "version": "2.37",
     "license": "Bitstream-Vera AND LicenseRef-Public-Domain", "targets": BOTH,
     "texts": [deb("fonts-dejavu-core")]},
    {"kind": "font", "name": "Symbola", "version": "2.60",
     "license": "LicenseRef-Symbola", "targets": BOTH,
     "note": "Only the icons the interface draws are built in.",
     "texts": [deb("fonts-symbola")]},
    {"kind": "font", "name": "ProggyClean", "version": "",
     "license": "MIT", "targets": BOTH,
     "note": "Dear ImGui's own built-in face, linked in with it.",
     "texts": [literal("ProggyClean License.txt", PROGGY)]},
    # Libraries.
    {"kind": "library", "name": "SDL2", "version": "2.26.5",
     "license": "Zlib", "targets": BOTH, "texts": [deb("libsdl2-2.0-0")]},
    {"kind": "library", "name": "Dear ImGui", "version": "1.86",
     "license": "MIT", "targets": BOTH,
     "note": "Carries stb_truetype, stb_rect_pack and stb_textedit (MIT or public domain).",
     "texts": [deb("libimgui-dev")]},
    {"kind": "library", "name": "FreeType", "version": "2.12.1",
     "license": "FTL OR GPL-2.0-or-later", "targets": BOTH,
     "note": "Portions of this software are copyright \u00a9 2022 The FreeType Project (www.freetype.org). "
             "All rights reserved.",
     "texts": [deb("libfreetype6")]},
    {"kind": "library", "name": "nlohmann-json", "version": "3.11.2",
     "license": "MIT", "targets": BOTH, "texts": [deb("nlohmann-json3-dev")]},
    {"kind": "library", "name": "fmt", "version": "9.1.0",
     "license": "MIT", "targets": BOTH, "texts": [deb("libfmt-dev")]},
    {"kind": "library", "name": "stb_image", "version": "2.27",
     "license": "MIT OR Unlicense", "targets": BOTH, "texts": [deb("libstb-dev")]},
]

body = json.dumps({"components": components, "texts": texts}, ensure_ascii=False, sort_keys=True)
lock = hashlib.sha256(body.encode()).hexdigest()[:16]
document = {"lock": lock, "components": components, "texts": texts}
json.dump(document, sys.stdout, ensure_ascii=False, indent=1)
sys.stdout.write("\n")
