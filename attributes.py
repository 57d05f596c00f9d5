import csv, sys
def sheet(path):
    rows = list(csv.reader(open(path, newline="", encoding="latin-1")))
    cells = {}
    for r, row in enumerate(rows[:254], 1):
        for c, text in enumerate(row, 1):
            if text:
                attribute = rows[257 + r][c - 1] if len(rows[257 + r]) >= c else ""
                cells[(r, c)] = (text, attribute)
    return cells
before = sheet(sys.argv[1])
where = {text: attribute for (text, attribute) in before.values()}
after = sheet(sys.argv[2])
wrong = [f"{chr(64 + c)}{r} {t!r} {a} (was {where.get(t)})" for (r, c), (t, a) in sorted(after.items())
         if where.get(t) != a]
kept = len(after) - len(wrong)
print(f"{len(after)}\\t{kept}\\t{'; '.join(wrong[:3])}")
