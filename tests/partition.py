"""The program's partition of n rows over P ranks, for the output checker and the reports."""


def rows_of_ranks(n, procs):
    """The rows each rank holds: each rank in turn takes the rows left over the ranks left, so
    the first procs - n mod procs ranks hold n // procs rows and the others one more."""
    rows, first = [], 0
    for q in range(procs):
        rows.append((n - first) // (procs - q))
        first += rows[-1]
    return rows
