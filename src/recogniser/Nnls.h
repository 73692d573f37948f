#pragma once

namespace Recogniser
{
// Non-negative least squares, Lawson and Hanson's active-set method in
// single precision: minimises |A x - b| subject to x >= 0 for the m x n
// matrix A stored column-major with leading dimension mda.
//
// On return x (n values) holds the solution, a and b their transformed
// forms, rnorm the residual norm and w (n values) the dual vector; zz (m
// values) and index (n values) are work space. mode is 1 on success, 2 when
// m or n is below 1 (nothing is done) and 3 when the iteration limit of 3 n
// was reached (x then holds the last feasible iterate). Returns 0.
int nnls (float* a, int mda, int m, int n, float* b, float* x, float* rnorm,
          float* w, float* zz, int* index, int* mode);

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
