#pragma once

// The elementary steps of Lawson and Hanson's active-set method for
// non-negative least squares, in single precision, as the fast solver
// (FastNnls.h) takes them. Indices are 1-based, as in the method's
// description.
namespace Recogniser
{
// Householder transformation on the elements lpivot and l1 .. m (1-based) of
// the vector u (stride iue): mode 1 constructs it and applies it, mode 2
// applies one built before; it is applied to ncv vectors in c, element
// stride ice, vector stride icv. up carries the transformation's extra
// element between the two modes.
int h12 (int mode, int lpivot, int l1, int m, float* u, int iue, float* up,
         float* c, int ice, int icv, int ncv);

// Givens rotation that turns (a, b) into (sig, 0): cterm, sterm, sig.
int g1 (float a, float b, float* cterm, float* sterm, float* sig);

// |a| with the sign of b (a zero b counts as positive).
float d_sign (float a, float b);
} // namespace Recogniser
