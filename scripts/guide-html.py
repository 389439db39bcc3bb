#!/usr/bin/python3
"""Turns the operator's guide (Markdown) into one HTML file with its pictures inside, so the
guide is a single file in the release that opens in any browser, with or without the folder
it came from.
usage: guide-html.py <guide.md> <guide.html> <title> [language, default en]"""
import base64
import pathlib
import re
import sys

import markdown
from markdown.extensions.toc import slugify_unicode

source, target, title = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
language = sys.argv[4] if len(sys.argv) > 4 else "en"
# Headings keep their letters in their anchors, so the Chinese guide's links find their sections.
body = markdown.markdown(
    source.read_text(encoding="utf-8"),
    extensions=["tables", "toc"],
    extension_configs={"toc": {"slugify": slugify_unicode}},
)


def embedded(match):
    picture = source.parent / match.group(2)
    data = base64.b64encode(picture.read_bytes()).decode("ascii")
    return f'{match.group(1)}"data:image/png;base64,{data}"'


body, pictures = re.subn(r'(<img[^>]*? src=)"([^":]+\.png)"', embedded, body)
style = """
body { font-family: Segoe UI, Microsoft YaHei, SimSun, Arial, sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; line-height: 1.4; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #999; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
code, pre { font-family: Consolas, monospace; background: #f2f2f2; }
pre { padding: 0.5em; }
img { max-width: 100%; border: 1px solid #999; }
"""
target.write_text(
    f'<!DOCTYPE html>\n<html lang="{language}">\n<head>\n<meta charset="utf-8">\n<title>{title}</title>\n'
    f"<style>{style}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n",
    encoding="utf-8",
)
print(f"guide-html: {target} ({pictures} pictures)")
