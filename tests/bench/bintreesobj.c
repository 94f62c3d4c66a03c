/* Binary trees as in bintrees.c, each node made by a constructor function
   (malloc, then the fields set) and freed by a destructor function that
   frees the children first: the twin of bintreesobj.pp. */
#include <stdio.h>
#include <stdlib.h>
struct node {
  const void* class_table;
  struct node* left;
  struct node* right;
};
static const int node_class = 0;
enum { min_depth = 4, max_depth = 16 };
static struct node* node_create(int depth) {
  struct node* n = calloc(1, sizeof *n);
  n->class_table = &node_class;
  if (depth > 0) {
    n->left = node_create(depth - 1);
    n->right = node_create(depth - 1);
  }
  return n;
}
static void node_destroy(struct node* n) {
  if (n->left != NULL) {
    node_destroy(n->left);
    node_destroy(n->right);
  }
  free(n);
}
static int node_check(const struct node* n) {
  return n->left == NULL ? 1 : 1 + node_check(n->left) + node_check(n->right);
}
int main(void) {
  struct node* t = node_create(max_depth + 1);
  printf("stretch tree of depth %d check: %d\n", max_depth + 1, node_check(t));
  node_destroy(t);
  struct node* longlived = node_create(max_depth);
  for (int depth = min_depth; depth <= max_depth; depth += 2) {
    int iterations = 1 << (max_depth - depth + min_depth);
    int sum = 0;
    for (int i = 1; i <= iterations; i++) {
      t = node_create(depth);
      sum += node_check(t);
      node_destroy(t);
    }
    printf("%d trees of depth %d check: %d\n", iterations, depth, sum);
  }
  printf("long lived tree of depth %d check: %d\n", max_depth, node_check(longlived));
  node_destroy(longlived);
  return 0;
}
