# Shared by the tests of `micropinch fit`. Source it after common.bash.
# fit ARGS...: exit code in $code, standard output in fit.out, standard error in fit.err.
fit() {
  code=0
  "$BIN" fit "$@" > fit.out 2> fit.err || code=$?
}
# expect_code CODE WHAT: the last fit's exit code was CODE, else the test fails.
expect_code() { [ "$code" = "$1" ] || fail "$2: exit code $code, expected $1: $(head -3 fit.err)"; }
