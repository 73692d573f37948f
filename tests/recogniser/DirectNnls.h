#pragma once

// The direct form of the solver: Lawson and Hanson's active-set method
// written out step by step, column-major and one column at a time. Too slow
// for the product; the tests hold the fast solver and the chroma extractor
// to its results bit for bit.
namespace Recogniser
{
// Minimises |A x - b| subject to x >= 0 for the m x n matrix A stored
// column-major with leading dimension mda.
//
// On return x (n values) holds the solution, a and b their transformed
// forms, rnorm the residual norm and w (n values) the dual vector; zz (m
// values) and index (n values) are work space. mode is 1 on success, 2 when
// m or n is below 1 (nothing is done) and 3 when the iteration limit of 3 n
// was reached (x then holds the last feasible iterate). Returns 0.
int nnls (float* a, int mda, int m, int n, float* b, float* x, float* rnorm,
          float* w, float* zz, int* index, int* mode);
} // namespace Recogniser
