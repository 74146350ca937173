#!/usr/bin/env bash
# Do two builds of paperlane-cli give the same outputs? Converts the round-trip
# samples and the GeoTopo book to .txt and .docx with each binary and reports
# every difference: a file one side made and the other did not, a .txt that
# differs, a .docx part that is missing on one side or differs (every part is
# compared byte for byte, except the created and modified times of
# docProps/core.xml, and the random ids in picture names, which are numbered
# in the order they first appear instead, as are PowerPoint's random
# relationship ids), and a different exit status. Web sites and CSV folders
# are compared file by file.
#   bash bench/same-output.sh REFERENCE_CLI NEW_CLI
#   CORPUS     corpus folder (default ../shared/corpus)
#   PDFS       space-separated PDFs to convert instead of the default set
#   FORMATS    formats to compare (default "txt docx")
#   THREADS    page workers of each run (default 4); set it to compare runs
#              with different worker counts too, e.g. THREADS="1 8"
# Each binary needs its Resources.bundle beside it: copy the whole bin folder
# when keeping a reference build.
# Exit status 0 when everything is the same, 1 when anything differs, 2 on a
# usage error.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
REF=$(realpath "$1")
NEW=$(realpath "$2")
CORPUS=${CORPUS:-../shared/corpus}
FORMATS=${FORMATS:-txt docx}
THREADS=${THREADS:-4}
PY=/usr/bin/python3
for cli in "$REF" "$NEW"; do
  [ -x "$cli" ] || { echo "$cli is not an executable" >&2; exit 2; }
  [ -d "$(dirname "$cli")/Resources.bundle" ] || { echo "no Resources.bundle beside $cli" >&2; exit 2; }
done
if [ -n "${PDFS:-}" ]; then
  read -r -a pdfs <<<"$PDFS"
else
  pdfs=("$CORPUS"/roundtrip-samples/*.pdf "$CORPUS"/sample-files/009-pdflatex-geotopo/*.pdf)
fi
[ -f "${pdfs[0]}" ] || { echo "no PDFs found under $CORPUS" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every file of one side, in one call (the road of many files in one process).
convert() {   # side cli format threads
  local out="$work/$1/$3-$4"
  mkdir -p "$out"
  set +e
  "$2" -f "$3" -t "$4" -o "$out" "${pdfs[@]}" >"$work/$1.$3-$4.stdout" 2>"$work/$1.$3-$4.stderr"
  echo $? >"$work/$1.$3-$4.status"
  set -e
}

differences=0
for format in $FORMATS; do
  for threads in $THREADS; do
    convert ref "$REF" "$format" "$threads" &
    convert new "$NEW" "$format" "$threads" &
    wait
    label="$format, $threads workers"
    if ! cmp -s "$work/ref.$format-$threads.status" "$work/new.$format-$threads.status"; then
      echo "DIFFERENT exit status ($label): reference $(cat "$work/ref.$format-$threads.status")," \
           "new $(cat "$work/new.$format-$threads.status")"
      differences=$((differences + 1))
    fi
    if ! "$PY" - "$work/ref/$format-$threads" "$work/new/$format-$threads" "$label" <<'EOF'; then
import os, re, sys, zipfile
ref, new, label = sys.argv[1:4]
times = re.compile(rb'(<dcterms:(?:created|modified)[^>]*>)[^<]*(</dcterms:)')
# Picture files are named IMG_<what>_<16 random letters and digits>[_<what>].<ext>.
picture_rel = re.compile(rb'rIdImg[0-9]+')
relationship = re.compile(rb'<Relationship [^>]*/>')
picture_id = re.compile(rb'(IMG_[^"/()<>\s]*_)([0-9A-Z]{16})((?:_[A-Za-z]+)?\.[A-Za-z]{3,4})')
# A merged picture's name holds the name of its first picture, id and all.
inner_id = re.compile(rb'(_)([0-9A-Z]{16})(\.[A-Za-z]{3,4}_)')
# PowerPoint names relationships rId_<4 random letters and digits>.
random_rel = re.compile(rb'rId_[A-Za-z0-9]{4}')
def parts(path):
    if os.path.isdir(path):   # a web site, or the sheets of a CSV conversion
        raw = {}
        for folder, _, files in os.walk(path):
            for file in files:
                with open(os.path.join(folder, file), 'rb') as f:
                    raw[os.path.relpath(os.path.join(folder, file), path)] = f.read()
    elif not path.endswith(('.docx', '.xlsx', '.pptx')):
        with open(path, 'rb') as f:
            return {'': f.read()}
    else:
        with zipfile.ZipFile(path) as z:
            raw = {name: z.read(name) for name in z.namelist()}
    # Page workers add pictures as they finish, so the numbers of the
    # pictures' relationships follow the workers' timing: each such id is
    # replaced by the target it names and the relationships are sorted.
    rels = 'word/_rels/document.xml.rels'
    targets = {}
    if rels in raw:
        for rel in relationship.findall(raw[rels]):
            rid = re.search(rb'Id="([^"]*)"', rel).group(1)
            if picture_rel.fullmatch(rid):
                targets[rid] = re.search(rb'Target="([^"]*)"', rel).group(1)
    def by_target(match):
        return b'rel(' + targets.get(match.group(0), match.group(0)) + b')'
    ids = {}
    def number(match):
        n = ids.setdefault(match.group(2), len(ids))
        return match.group(1) + b'#%d' % n + match.group(3)
    def number_all(data):
        return picture_id.sub(number, inner_id.sub(number, data))
    rel_ids = {}
    def number_rel(match):
        return b'rId_#%d' % rel_ids.setdefault(match.group(0), len(rel_ids))
    # The main document first, so ids are numbered in reading order.
    media = ('word/media/', 'xl/media/', 'ppt/media/', 'images/')
    order = sorted(raw, key=lambda n: (n != 'word/document.xml', n.startswith(media), n))
    out = {}
    for name in order:
        data = raw[name]
        if name == 'docProps/core.xml':
            data = times.sub(rb'\1\2', data)
        if not name.startswith(media):
            data = picture_rel.sub(by_target, data)
            data = number_all(data)
            data = random_rel.sub(number_rel, data)
        if name == rels:
            found = relationship.findall(data)
            head = data[:data.index(found[0])] if found else data
            data = head + b''.join(sorted(found)) + b'</Relationships>'
        out[number_all(name.encode()).decode()] = data
    return out
bad = 0
names = sorted(set(os.listdir(ref)) | set(os.listdir(new)))
for name in names:
    a, b = os.path.join(ref, name), os.path.join(new, name)
    if not os.path.exists(a) or not os.path.exists(b):
        print(f'DIFFERENT ({label}): {name} made only by the {"new" if os.path.exists(b) else "reference"} binary')
        bad += 1
        continue
    pa, pb = parts(a), parts(b)
    for part in sorted(set(pa) | set(pb)):
        where = f'{name}:{part}' if part else name
        if part not in pa or part not in pb:
            print(f'DIFFERENT ({label}): {where} only in the {"new" if part in pb else "reference"} output')
            bad += 1
        elif pa[part] != pb[part]:
            x, y = pa[part], pb[part]
            at = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
            print(f'DIFFERENT ({label}): {where} from byte {at} '
                  f'(reference {len(x)} bytes: {x[max(0, at - 30):at + 50]!r}; '
                  f'new {len(y)} bytes: {y[max(0, at - 30):at + 50]!r})')
            bad += 1
print(f'{label}: {len(names)} outputs compared, {bad} differences')
sys.exit(1 if bad else 0)
EOF
      differences=$((differences + 1))
    fi
  done
done
if [ "$differences" -ne 0 ]; then
  echo "outputs differ"
  exit 1
fi
echo "same outputs"
