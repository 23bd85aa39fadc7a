#!/usr/bin/python3
# Reads a vCard file with vobject, a vCard implementation of its own, and prints what it found as
# JSON: per card the formatted name, the name components, the phone numbers, the e-mail
# addresses, the note and the MD5 digest of each photo's bytes.
import hashlib
import json
import sys

import vobject

cards = []
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    for card in vobject.readComponents(f.read()):
        n = card.contents.get("n")
        cards.append({
            "fn": card.fn.value,
            "n": [n[0].value.family, n[0].value.given] if n else [],
            "tel": [t.value for t in card.contents.get("tel", [])],
            "email": [e.value for e in card.contents.get("email", [])],
            "note": card.note.value if "note" in card.contents else "",
            "photo": [hashlib.md5(p.value).hexdigest() for p in card.contents.get("photo", [])],
        })
json.dump(cards, sys.stdout, ensure_ascii=False)
