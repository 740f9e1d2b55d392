// Compact text form of a syntax tree, for tests.
//
// A statement list prints as {s1 s2 ...}; other nodes as (name[:word] children...), a
// variable read as its name (x, or x[i]), an lvalue as &x, a number as %g, a quoted name
// as "name".  A symbol of a function's scope prints as name@function.
#pragma once

#include <string>

struct TreeNode;

std::string PrintTree(const TreeNode* node);
