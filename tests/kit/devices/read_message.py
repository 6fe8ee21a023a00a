#!/usr/bin/env python3
"""Reads an RFC 5322 message with Python's email package and prints what a mail program would
see as JSON: the decoded subject, the body part and every attachment with its bytes in hex."""
import json
import sys
from email import policy
from email.parser import BytesParser

with open(sys.argv[1], "rb") as source:
    message = BytesParser(policy=policy.default).parse(source)

parts = list(message.iter_parts()) if message.is_multipart() else [message]
body = parts[0]
attachments = []
for part in parts[1:]:
    attachments.append({
        "type": part.get_content_type(),
        "name": part.get_filename(),
        "disposition": part.get_content_disposition(),
        "typeIdentifier": part.get("X-Uniform-Type-Identifier"),
        "hex": part.get_payload(decode=True).hex(),
    })
defects = [str(d) for d in message.defects] + [str(d) for p in parts for d in p.defects]
print(json.dumps({
    "subject": str(message["Subject"]),
    "from": str(message["From"]),
    "to": str(message["To"]),
    "date": str(message["Date"]),
    "contentType": message.get_content_type(),
    "bodyType": body.get_content_type(),
    "body": body.get_content(),
    "attachments": attachments,
    "defects": defects,
}, ensure_ascii=False))
