"""Integer helpers shared by the Python models of the demosaic stages."""


def tdiv(a, b):
    """Integer division truncated toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def reflect(i, n):
    """The index the line window reads for i: beyond the image the outermost
    two columns or lines repeat alternately."""
    if i < 0:
        return (-i) & 1
    if i >= n:
        return (n - 1) - ((i - (n - 1)) & 1)
    return i
