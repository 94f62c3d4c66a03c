// Overriding and hiding inherited virtual methods: a virtual method that
// matches an inherited one without "override" hides it with a warning and
// gets a slot of its own; "override" with nothing to override is an error
// that lists the inherited declarations of that name; "reintroduce"
// silences the warning; an override in a lower section than the inherited
// method is a note that names both sections (shown with -vn); overriding a
// final method is an error.
// RUN: not %zek -vwnh %s 2>&1 | FileCheck %s --implicit-check-not=Warning --implicit-check-not=Error --implicit-check-not=Note
// RUN: not %zek %s 2>&1 | FileCheck %s --check-prefix=QUIET
// QUIET-NOT: Note:
{$mode objzek}
program vmtoverrides;
type
  TBase = class
    procedure Hidden; virtual;
    procedure Renewed; virtual;
    procedure Single(a: LongInt); virtual;
    procedure Sealed; virtual;
  public
    procedure Shown; virtual;
  protected
    procedure Raised; virtual;
  end;

  TDerived = class(TBase)
    // CHECK: vmt-overrides.pp([[@LINE+1]],15) Warning: An inherited method is hidden by "Hidden;"
    procedure Hidden; virtual;
    procedure Renewed; reintroduce; virtual;
    // CHECK: vmt-overrides.pp([[@LINE+2]],15) Error: There is no method in an ancestor class to be overridden: "Single(AnsiString);"
    // CHECK-NEXT: vmt-overrides.pp(17,15) Hint: Found declaration: Single(LongInt);
    procedure Single(s: AnsiString); override;
    procedure Sealed; override; final;
  private
    // CHECK: vmt-overrides.pp([[@LINE+1]],15) Note: Virtual method "Shown;" has a lower visibility (private) than parent class TBase (public)
    procedure Shown; override;
  public
    // A higher section than the inherited one is no news.
    procedure Raised; override;
  end;

  TLast = class(TDerived)
    // The final method keeps its slot, so the override has nothing left.
    // CHECK: vmt-overrides.pp([[@LINE+3]],15) Error: Final method cannot be overridden: "Sealed;"
    // CHECK-NEXT: vmt-overrides.pp([[@LINE+2]],15) Error: There is no method in an ancestor class to be overridden: "Sealed;"
    // CHECK-NEXT: vmt-overrides.pp(32,15) Hint: Found declaration: Sealed;
    procedure Sealed; override;
    procedure Hidden; override;
  end;

procedure TBase.Hidden; begin end;
procedure TBase.Renewed; begin end;
procedure TBase.Single(a: LongInt); begin end;
procedure TBase.Sealed; begin end;
procedure TBase.Shown; begin end;
procedure TBase.Raised; begin end;
procedure TDerived.Hidden; begin end;
procedure TDerived.Renewed; begin end;
procedure TDerived.Single(s: AnsiString); begin end;
procedure TDerived.Sealed; begin end;
procedure TDerived.Shown; begin end;
procedure TDerived.Raised; begin end;
procedure TLast.Sealed; begin end;
procedure TLast.Hidden; begin end;

begin
end.
