# Tests of the session and the case.
