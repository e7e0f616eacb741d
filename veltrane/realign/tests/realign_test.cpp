// realignment tests
