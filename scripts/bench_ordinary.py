"""The second shape of the compile-speed comparison: an ordinary program.

Where the first shape repeats one small routine, this one is written the way
programs usually are: a few dozen record types of different fields, several
hundred routines of different sizes that work on them with case statements,
loops, string operations and record updates, and a main block that calls
each.  `pascal_program(lines)` and `c_program(lines)` write the same
program in Pascal and in C (the C twin declares its own small string
routines, so that it needs no header and compiles with `clang -c` for any
target).  The sizes follow from one seeded sequence, so the text is always
the same for a given number of lines.
"""

RECORD_TYPES = 24
STRING_SIZE = 80


def record_fields(r):
    """The extra integer fields of record type r, beside the common ones."""
    return [f"extra{m}" for m in range(r % 6)]


def blocks_of(k):
    """The number of statement blocks of routine k: from 2 to 40."""
    return 2 + (k * 37) % 39


# Each block kind, in Pascal and in C, with {j} its number in the routine.
PASCAL_BLOCKS = (
    """\
  case (acc + {j}) mod 6 of
    0: acc := acc + r.id * {j};
    1: begin
         acc := acc - {j};
         s := s + 'a'
       end;
    2: acc := acc xor {j};
    3, 4: x := x * 0.5 + {j};
  else
    acc := acc + Length(s)
  end;
""",
    """\
  for i := 1 to {loop} do
  begin
    if (acc and i) = 0 then
      acc := acc + i * 3
    else
      acc := acc - i
  end;
""",
    """\
  if Length(s) > 60 then
    s := Copy(s, 1, 10);
  s := s + r.name;
  if Pos('a', s) > 0 then
    acc := acc + Pos('a', s);
""",
    """\
  r.flags := r.flags or (1 shl ({j} mod 16));
  r.ratio := x + acc / 7;
  if r.flags > 1000 then
    r.flags := 0;
""",
)

C_BLOCKS = (
    """\
  switch ((acc + {j}) % 6)
  {{
    case 0: acc = acc + r->id * {j}; break;
    case 1:
      acc = acc - {j};
      str_append_text(&s, "a");
      break;
    case 2: acc = acc ^ {j}; break;
    case 3: case 4: x = x * 0.5 + {j}; break;
    default:
      acc = acc + s.len;
  }}
""",
    """\
  for (i = 1; i <= {loop}; i++)
  {{
    if ((acc & i) == 0)
      acc = acc + i * 3;
    else
      acc = acc - i;
  }}
""",
    """\
  if (s.len > 60)
    str_copy(&s, 1, 10);
  str_append(&s, &r->name);
  if (str_pos('a', &s) > 0)
    acc = acc + str_pos('a', &s);
""",
    """\
  r->flags = r->flags | (1 << ({j} % 16));
  r->ratio = x + acc / 7.0;
  if (r->flags > 1000)
    r->flags = 0;
""",
)


def pascal_routine(k):
    r = k % RECORD_TYPES
    parts = [f"function work{k}(var r: TRec{r}; n: longint): longint;\n"
             "var\n  i, acc: longint;\n"
             f"  s: string[{STRING_SIZE}];\n  x: double;\n"
             "begin\n  acc := n;\n"
             f"  s := 'w{k}';\n  x := r.ratio;\n"]
    for j in range(blocks_of(k)):
        parts.append(PASCAL_BLOCKS[(k + j) % len(PASCAL_BLOCKS)].format(j=j, loop=3 + j % 5))
    parts.append(f"  r.count := r.count + acc;\n  work{k} := acc\nend;\n\n")
    return "".join(parts)


def c_routine(k):
    r = k % RECORD_TYPES
    parts = [f"int work{k}(struct TRec{r} *r, int n)\n{{\n  int i, acc;\n"
             "  str80 s;\n  double x;\n\n  acc = n;\n"
             f"  str_set(&s, \"w{k}\");\n  x = r->ratio;\n"]
    for j in range(blocks_of(k)):
        parts.append(C_BLOCKS[(k + j) % len(C_BLOCKS)].format(j=j, loop=3 + j % 5))
    parts.append("  r->count = r->count + acc;\n  (void)i;\n  return acc;\n}\n\n")
    return "".join(parts)


def pascal_text(n):
    parts = ["program ordinary;\n\ntype\n"]
    for r in range(RECORD_TYPES):
        parts.append(f"  TRec{r} = record\n    id, count, flags: longint;\n"
                     f"    ratio: double;\n    name: string[{STRING_SIZE}];\n")
        parts.extend(f"    {field}: longint;\n" for field in record_fields(r))
        parts.append("  end;\n")
    parts.append("\nvar\n")
    parts.extend(f"  rec{r}: TRec{r};\n" for r in range(RECORD_TYPES))
    parts.append("  total: longint;\n\n")
    parts.extend(pascal_routine(k) for k in range(n))
    parts.append("begin\n  total := 0;\n")
    for r in range(RECORD_TYPES):
        parts.append(f"  rec{r}.id := {r + 1};\n  rec{r}.name := 'record {r}';\n")
    parts.extend(f"  total := total + work{k}(rec{k % RECORD_TYPES}, {k});\n"
                 for k in range(n))
    parts.append("  writeln(total)\nend.\n")
    return "".join(parts)


# The string routines of the C twin: a length and up to STRING_SIZE
# characters, as the Pascal short string has.
C_STRINGS = """\
typedef struct {{ int len; char data[{size}]; }} str80;

static void str_set(str80 *s, const char *text)
{{
  s->len = 0;
  while (text[s->len] != 0 && s->len < {size})
  {{
    s->data[s->len] = text[s->len];
    s->len++;
  }}
}}

static void str_append_text(str80 *s, const char *text)
{{
  int k;
  for (k = 0; text[k] != 0 && s->len < {size}; k++)
    s->data[s->len++] = text[k];
}}

static void str_append(str80 *s, const str80 *t)
{{
  int k;
  for (k = 0; k < t->len && s->len < {size}; k++)
    s->data[s->len++] = t->data[k];
}}

static void str_copy(str80 *s, int from, int count)
{{
  int k;
  for (k = 0; k < count && from - 1 + k < s->len; k++)
    s->data[k] = s->data[from - 1 + k];
  s->len = k;
}}

static int str_pos(char c, const str80 *s)
{{
  int k;
  for (k = 0; k < s->len; k++)
    if (s->data[k] == c)
      return k + 1;
  return 0;
}}

"""


def c_text(n):
    parts = ["/* ordinary */\n\n", C_STRINGS.format(size=STRING_SIZE)]
    for r in range(RECORD_TYPES):
        parts.append(f"struct TRec{r}\n{{\n  int id, count, flags;\n  double ratio;\n"
                     "  str80 name;\n")
        parts.extend(f"  int {field};\n" for field in record_fields(r))
        parts.append("};\n")
    parts.append("\n")
    parts.extend(f"struct TRec{r} rec{r};\n" for r in range(RECORD_TYPES))
    parts.append("int total;\n\n")
    parts.extend(c_routine(k) for k in range(n))
    parts.append("int main(void)\n{\n  total = 0;\n")
    for r in range(RECORD_TYPES):
        parts.append(f"  rec{r}.id = {r + 1};\n  str_set(&rec{r}.name, \"record {r}\");\n")
    parts.extend(f"  total = total + work{k}(&rec{k % RECORD_TYPES}, {k});\n"
                 for k in range(n))
    parts.append("  return total == 0;\n}\n")
    return "".join(parts)


def routines_for_lines(lines):
    """The number of routines whose Pascal program has about the given lines."""
    n, count = 0, pascal_text(0).count("\n")
    while count < lines:
        count += pascal_routine(n).count("\n") + 1
        n += 1
    return max(1, n)


def pascal_program(lines):
    return pascal_text(routines_for_lines(lines))


def c_program(lines):
    return c_text(routines_for_lines(lines))
