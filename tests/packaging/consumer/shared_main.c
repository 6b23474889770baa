/* The program of the shared-library consumer: the checks of c_consumer.c
 * run inside a shared library that took in the static archives. */
int c_consumer_checks (void);

int
main (void)
{
  return c_consumer_checks ();
}
