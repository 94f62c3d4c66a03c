{$mode extendedpascal}
{ Grades of a class in Extended Pascal: case statements with otherwise,
  subranges, records and a histogram of marks. }
program extpas_grade_report(output);

const
  students = 10;

type
  mark = 0..100;
  grade = (fail, pass, merit, distinction);
  name8 = packed array[1..8] of char;
  student = record
    name: name8;
    score: mark
  end;

var
  roll: array[1..students] of student;
  histogram: array[grade] of integer;
  g: grade;
  i, sum, best: integer;

function classify(m: mark): grade;
begin
  case m div 10 of
    0, 1, 2, 3: classify := fail;
    4, 5: classify := pass;
    6: classify := merit
  otherwise
    classify := distinction
  end
end;

procedure setstudent(i: integer; n: name8; m: mark);
begin
  roll[i].name := n;
  roll[i].score := m
end;

procedure printgrade(g: grade);
begin
  case g of
    fail: write('fail       ');
    pass: write('pass       ');
    merit: write('merit      ')
  otherwise
    write('distinction')
  end
end;

begin
  setstudent(1, 'Ada     ', 91);
  setstudent(2, 'Blaise  ', 47);
  setstudent(3, 'Charles ', 68);
  setstudent(4, 'Dorothy ', 73);
  setstudent(5, 'Edsger  ', 35);
  setstudent(6, 'Frances ', 59);
  setstudent(7, 'Grace   ', 100);
  setstudent(8, 'Haskell ', 64);
  setstudent(9, 'Ivan    ', 40);
  setstudent(10, 'John    ', 29);
  for g := fail to distinction do
    histogram[g] := 0;
  sum := 0;
  best := 1;
  for i := 1 to students do
  begin
    write(roll[i].name, roll[i].score: 4, '  ');
    printgrade(classify(roll[i].score));
    writeln;
    histogram[classify(roll[i].score)] := histogram[classify(roll[i].score)] + 1;
    sum := sum + roll[i].score;
    if roll[i].score > roll[best].score then
      best := i
  end;
  for g := fail to distinction do
  begin
    printgrade(g);
    write(' ');
    for i := 1 to histogram[g] do
      write('*');
    writeln
  end;
  writeln('average ', sum / students: 0: 1, ', best ', roll[best].name)
end.
