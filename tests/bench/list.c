/* Builds a linked list of 1,000,000 records and walks it 20 times; prints
   the sum of the values. */
#include <stdio.h>
#include <stdlib.h>
struct node {
  int value;
  struct node* next;
};
int main(void) {
  struct node* head = NULL;
  for (int i = 1; i <= 1000000; i++) {
    struct node* node = malloc(sizeof *node);
    node->value = i % 1000;
    node->next = head;
    head = node;
  }
  long long sum = 0;
  for (int round = 1; round <= 20; round++)
    for (struct node* node = head; node != NULL; node = node->next) sum += node->value;
  printf("%lld\n", sum);
  return 0;
}
