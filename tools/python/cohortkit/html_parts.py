"""The small HTML pieces of the report's page, shared by its sections (report_page.py and the section
of each layer, task_learnability.py). It imports nothing of the package, so any section can use it."""

import base64
import html
from typing import List


def esc(value) -> str:
    return html.escape("" if value is None else str(value))


def number(value, digits: int = 1) -> str:
    return "–" if value is None else f"{value:.{digits}f}"


def value_text(value, digits: int = 1) -> str:
    """A figure of a section's tables: `digits` decimals, "n/a" when there is none."""
    return "n/a" if value is None else f"{value:.{digits}f}"


def table(headers: List[str], rows: List[List[str]], classes: List[str] = None) -> str:
    head = "".join(f"<th>{esc(h)}</th>" for h in headers)
    body = []
    for i, row in enumerate(rows):
        css = f' class="{classes[i]}"' if classes else ""
        body.append(f"<tr{css}>" + "".join(row) + "</tr>")
    return f"<table><tr>{head}</tr>{''.join(body)}</table>"


def cell(value, numeric=False) -> str:
    return f'<td class="num">{value}</td>' if numeric else f"<td>{value}</td>"


def reference_rows(rows: list, digits: int, with_n: bool = False) -> str:
    """The rows of a section's table of figures against their published ones: figure, value with its unit,
    (n,) reference, source, verdict (with its reason when the row has one); a value of None shows "n/a"."""
    def value(row):
        return f"<td>{value_text(row['value'], digits)} {esc(row['unit'])}</td>"

    def verdict(row):
        reason = f"<br><span class=note>{esc(row['reason'])}</span>" if row.get("reason") else ""
        return f"<td>{esc(row['verdict'])}{reason}</td>"
    return "".join(f"<tr><td>{esc(r['label'])}</td>{value(r)}" + (f"<td>{r['n']}</td>" if with_n else "") +
                   f"<td>{esc(r['reference'])}</td><td>{esc(r['source'])}</td>{verdict(r)}</tr>"
                   for r in rows)


def reference_table(rows: list, digits: int, with_n: bool = False, value_header: str = "this data set") -> str:
    """A section's table of figures against their published ones: its header and reference_rows."""
    n = "<th>n</th>" if with_n else ""
    return (f"<table><tr><th>figure</th><th>{value_header}</th>{n}<th>published</th><th>source</th><th>verdict</th>"
            f"</tr>{reference_rows(rows, digits, with_n)}</table>")


def figure_block(figure: dict, image: bytes) -> str:
    data = base64.b64encode(image).decode("ascii")
    return (f'<figure id="figure-{esc(figure["id"])}"><img alt="{esc(figure["title"])}" '
            f'src="data:image/png;base64,{data}"><figcaption><b>{esc(figure["title"])}</b>. '
            f'{esc(figure["caption"])}</figcaption></figure>')
