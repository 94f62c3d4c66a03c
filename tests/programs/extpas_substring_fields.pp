{ Fixed-column records in Extended Pascal: each line of a small table is
  cut into its fields with substrings s[i..j], the fields are trimmed,
  compared with the string relations and converted with readstr; the
  totals are written with writestr into a line that is cut again.  A sign
  after a multiplying operator takes the next factor only. }
program extpas_substring_fields(output);

{$mode extendedpascal}

const
  nrows = 5;

type
  line = shortstring;

var
  rows: array[1..nrows] of line;
  i, qty, total, cheap: integer;
  price, sum: real;
  code, name, report: line;

function trim_right(s: line): line;
var
  n: integer;
begin
  n := length(s);
  while (n > 0) and (s[n] = ' ') do n := n - 1;
  if n = 0 then trim_right := '' else trim_right := s[1..n]
end;

function field(const s: line; first, last: integer): line;
begin
  field := trim_right(s[first..last])
end;

begin
  rows[1] := 'A100 bolts       12   0.25';
  rows[2] := 'A200 nuts        40   0.10';
  rows[3] := 'B300 washers      7   0.05';
  rows[4] := 'C400 hinges       2   3.50';
  rows[5] := 'B310 brackets     5   1.75';
  total := 0;
  cheap := 0;
  sum := 0.0;
  for i := 1 to nrows do
  begin
    code := rows[i][1..4];
    name := field(rows[i], 6, 17);
    readstr(rows[i][18..20], qty);
    readstr(rows[i][21..length(rows[i])], price);
    writeln(code, ' ', name: 9, ' ', qty: 3, ' ', price: 6: 2,
            ' len ', length(name), ' group ', code[1..1]);
    total := total + qty;
    sum := sum + qty * price;
    if price < 1.0 then cheap := cheap + 1;
    if code[1..1] = 'B' then writeln('  in group B: ', name[1..3])
  end;
  writestr(report, 'items=', total: 1, ' value=', sum: 1: 2, ' cheap=', cheap: 1);
  writeln(report);
  writeln('value part: ', report[index(report, 'value=') + 6 .. index(report, ' cheap') - 1]);
  writeln('substring equal: ', rows[1][6..10] = 'bolts', ' ', rows[2][1..1] < rows[3][1..1]);
  writeln('signs: ', 100 div -5 * 2, ' ', total div -4 * 2, ' ', -total * 2 div 3);
  writeln('mixed: ', 10 / -4 * 2: 0: 2, ' ', sum / -2 * 2: 0: 2)
end.
