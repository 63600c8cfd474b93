# Tests of the case: its file, its print, its list.
