/* Binary trees: a stretch tree of depth 17, a long-lived tree of depth 16,
   and for each even depth from 4 to 16 as many trees as make 2^20 nodes
   in all, each built with malloc, checked (its node count) and given back
   with free; prints the counts. */
#include <stdio.h>
#include <stdlib.h>
struct node {
  struct node* left;
  struct node* right;
};
enum { min_depth = 4, max_depth = 16 };
static struct node* make(int depth) {
  struct node* n = malloc(sizeof *n);
  if (depth > 0) {
    n->left = make(depth - 1);
    n->right = make(depth - 1);
  } else {
    n->left = NULL;
    n->right = NULL;
  }
  return n;
}
static int check(const struct node* n) {
  return n->left == NULL ? 1 : 1 + check(n->left) + check(n->right);
}
static void drop(struct node* n) {
  if (n->left != NULL) {
    drop(n->left);
    drop(n->right);
  }
  free(n);
}
int main(void) {
  struct node* t = make(max_depth + 1);
  printf("stretch tree of depth %d check: %d\n", max_depth + 1, check(t));
  drop(t);
  struct node* longlived = make(max_depth);
  for (int depth = min_depth; depth <= max_depth; depth += 2) {
    int iterations = 1 << (max_depth - depth + min_depth);
    int sum = 0;
    for (int i = 1; i <= iterations; i++) {
      t = make(depth);
      sum += check(t);
      drop(t);
    }
    printf("%d trees of depth %d check: %d\n", iterations, depth, sum);
  }
  printf("long lived tree of depth %d check: %d\n", max_depth, check(longlived));
  drop(longlived);
  return 0;
}
