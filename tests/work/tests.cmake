# Tests of the background-work owner.
