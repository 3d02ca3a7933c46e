/* A stand-in for a Docker client on a machine with no engine, for
 * bench/scan_bench.sh where no client is installed: a program about as large
 * as the real client (40 MB, every page of it read in as it runs), which
 * says it cannot connect and fails, as the real one does there. */
#include <stddef.h>
#include <stdio.h>

static volatile unsigned char image[40u << 20] = {1};

int main(void) {
  unsigned sum = 0;
  for (size_t i = 0; i < sizeof image; i += 4096) sum += image[i];
  fprintf(stderr,
          "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?\n");
  return sum == 0 ? 2 : 1;
}
