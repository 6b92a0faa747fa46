"""Reads the flat XML Calc saved of our three files and the class's summary and checks each numeric
column's cells are numbers equal to the file's text, that the results file gives a two-bound
criterion two lines, that its block of faults reads as its own table, that its run's record, its
questions and its actions keep their texts in their columns (a «;» inside a name's quotes
included), and that the summary's figures are numbers.
    check_sheets.py LOCALE MARK FILES_FOLDER SHEETS_FOLDER"""

import csv
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"

locale, mark, files, sheets = sys.argv[1], sys.argv[2], Path(sys.argv[3]), Path(sys.argv[4])
failures = []


def rows(sheet):
    """The sheet's rows as lists of (type, value, text), repeated cells expanded."""
    root = ET.parse(sheet).getroot()
    table = root.find(f".//{{{TABLE}}}table")
    result = []
    for row in table.iter(f"{{{TABLE}}}table-row"):
        cells = []
        for cell in row:
            if not cell.tag.endswith("table-cell"):
                continue
            repeat = int(cell.get(f"{{{TABLE}}}number-columns-repeated", "1"))
            text = "".join(p.text or "" for p in cell.iter(f"{{{TEXT}}}p"))
            value = (cell.get(f"{{{OFFICE}}}value-type"), cell.get(f"{{{OFFICE}}}value"), text)
            cells.extend([value] * min(repeat, 64))
        while cells and cells[-1][0] is None:
            cells.pop()
        if cells:
            result.append(cells)
    return result


def number(text):
    return float(text.replace(mark, "."))


def expect_numbers(name, sheet_rows, source_lines, columns):
    """Every non-empty field of these columns is a float cell of the file's value."""
    for r, (cells, line) in enumerate(zip(sheet_rows, source_lines)):
        fields = line.split(";")
        for c in columns:
            field = fields[c]
            if field == "":
                continue
            kind, value, _ = cells[c] if c < len(cells) else (None, None, "")
            if kind != "float":
                failures.append(f"{locale} {name} line {r + 1} column {c + 1} «{field}»: a {kind}, not a number")
            elif abs(float(value) - number(field)) > 1e-9 * max(1.0, abs(number(field))):
                failures.append(f"{locale} {name} line {r + 1} column {c + 1} «{field}» read as {value}")


def lines(path):
    return path.read_text(encoding="utf-8").splitlines()


# The log: no header; consigna, nivel, salida.
log = lines(files / "240315140509.csv")
expect_numbers("log", rows(sheets / "240315140509.fods"), log, [2, 3, 4])

# The evaluation: every column but inicio, tipo and opciones is a number; inicio_s among them.
evaluation = lines(files / "240315140509-evaluacion.csv")
header = evaluation[0].split(";")
assert "inicio_s" in header, header
numeric = [i for i, n in enumerate(header) if n not in ("inicio", "tipo", "opciones", "lazo")]
expect_numbers("evaluation", rows(sheets / "240315140509-evaluacion.fods")[1:], evaluation[1:], numeric)

# The results: blocks of lines apart by an empty line, each under its own header (Calc's sheet
# leaves the empty lines out). The criteria first: valor and limite are numbers, and the criterion
# with min and max is two lines; then the faults: falla, valor, inicio_s and fin_s are numbers.
all_results = lines(files / "240315140509-ejercicio.csv")
sheet = rows(sheets / "240315140509-ejercicio.fods")
blocks, offset, current = [], 0, None
for line in all_results:
    if line == "":
        current = None
        continue
    if current is None:
        current = (offset, [])
        blocks.append(current)
    current[1].append(line)
    offset += 1
results = blocks[0][1]
header = results[0].split(";")
assert header == ["criterio", "evento", "cifra", "valor", "condicion", "limite", "resultado", "lazo"], header
expect_numbers("results", sheet[1:], results[1:], [0, 1, 3, 5])
last = str(max(int(line.split(";")[0]) for line in results[1:]))
bounds = [line.split(";")[4] for line in results[1:] if line.split(";")[0] == last]
if bounds != ["min", "max"]:
    failures.append(f"{locale} results: the two-bound criterion {last} gives the lines {bounds}")
faults = [block for block in blocks if block[1][0].startswith("falla;")]
if len(faults) != 1:
    failures.append(f"{locale} results: {len(faults)} blocks of faults")
else:
    start, block = faults[0]
    assert block[0].split(";") == ["falla", "tipo", "valor", "unidad", "inicio_s", "fin_s", "oculta"], block[0]
    expect_numbers("faults", sheet[start + 1:], block[1:], [0, 2, 4, 5])
    for r, (cells, line) in enumerate(zip(sheet[start + 1:], block[1:])):
        for c in (1, 3, 6):
            field = line.split(";")[c]
            text = cells[c][2] if c < len(cells) else ""
            if field and text != field:
                failures.append(f"{locale} faults line {r + 1} column {c + 1} «{field}» read as «{text}»")

# The run's record, its questions and the student's actions, each a table of its own.
def block(header):
    found = [b for b in blocks if b[1][0] == header]
    if len(found) != 1:
        failures.append(f"{locale} results: {len(found)} blocks «{header}»")
        return None, []
    return found[0]


start, record = block("clave;valor")
if record:
    for r, cells in enumerate(sheet[start + 1:start + len(record)]):
        key = record[r + 1].split(";")[0]
        text = cells[1][2] if len(cells) > 1 else ""
        if key == "nombre" and text != "Ana García; de la Peña":
            failures.append(f"{locale} record: the name read as «{text}»")
        if key == "sintonia" and text != "kp=40 ki=8 kd=8 ti=5000 td=200":
            failures.append(f"{locale} record: the tuning read as «{text}»")
start, questions = block("pregunta;texto;evento;cifra;valor;respuesta;tolerancia_pct;tolerancia;resultado")
if questions:
    expect_numbers("questions", sheet[start + 1:], questions[1:], [0, 2, 4, 5, 6])
start, actions = block("paso;accion;valor")
if actions:
    expect_numbers("actions", sheet[start + 1:], actions[1:], [0])
    texts = [cells[2][2] if len(cells) > 2 else "" for cells in sheet[start + 1:start + len(actions)]]
    if texts != [line.split(";")[2] for line in actions[1:]]:
        failures.append(f"{locale} actions: their values read as {texts}")

# The class's summary: each criterion's figure a number, its quoted name one cell.
summary = list(csv.reader(lines(files / "resumen.csv"), delimiter=";"))
header = summary[0]
figures = [i for i, n in enumerate(header) if n.startswith("valor_")]
if len(figures) != 4:
    failures.append(f"{locale} summary: {len(figures)} figure columns in {header}")
summary_sheet = rows(sheets / "resumen.fods")
for r, (cells, fields) in enumerate(zip(summary_sheet[1:], summary[1:])):
    if cells[0][2] != "Ana García; de la Peña":
        failures.append(f"{locale} summary line {r + 1}: the name read as «{cells[0][2]}»")
    for c in figures:
        kind, value, _ = cells[c] if c < len(cells) else (None, None, "")
        if fields[c] and (kind != "float" or abs(float(value) - number(fields[c])) > 1e-9):
            failures.append(f"{locale} summary line {r + 1} column {c + 1} «{fields[c]}»: {kind} {value}")

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
print(f"{locale}: {len(log)} log lines, {len(evaluation) - 1} events, {len(results) - 1} result lines and "
      f"{len(faults[0][1]) - 1} fault lines read as numbers")
