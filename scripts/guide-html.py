#!/usr/bin/python3
"""Turns the operator's guide (Markdown) into one HTML file with its pictures inside, so the
guide is a single file in the release that opens in any browser, with or without the folder
it came from.
usage: guide-html.py <guide.md> <guide.html> <title>"""
import base64
import pathlib
import re
import sys

import markdown

source, target, title = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
body = markdown.markdown(source.read_text(encoding="utf-8"), extensions=["tables", "toc"])


def embedded(match):
    picture = source.parent / match.group(2)
    data = base64.b64encode(picture.read_bytes()).decode("ascii")
    return f'{match.group(1)}"data:image/png;base64,{data}"'


body, pictures = re.subn(r'(<img[^>]*? src=)"([^":]+\.png)"', embedded, body)
style = """
body { font-family: Segoe UI, Arial, sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; line-height: 1.4; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #999; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
code, pre { font-family: Consolas, monospace; background: #f2f2f2; }
pre { padding: 0.5em; }
img { max-width: 100%; border: 1px solid #999; }
"""
target.write_text(
    f'<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n<title>{title}</title>\n'
    f"<style>{style}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n",
    encoding="utf-8",
)
print(f"guide-html: {target} ({pictures} pictures)")
