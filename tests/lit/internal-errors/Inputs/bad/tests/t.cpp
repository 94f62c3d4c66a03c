// Raises an internal error with a number written as a literal.
void test() { report_internal_error(2026000017); }
