/// \file link_probe.cpp
/// The links between the ranks: floyd_link_probe [row entries, default 4096]. Prints one JSON line
/// with the median round trip of a one-int message between ranks 0 and 1, and the median rate at
/// which each rank receives a stream of rows while every rank streams rows to the next at once.
#include "bench_common.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

static const int RoundTrips = 200;
static const int StreamRows = 2000;
// Receives of a stream that are outstanding at once, each into a row of its own.
static const int StreamWindow = 64;
static const int Streams = 5;

// One message there and back; rank 0 returns the seconds it took.
static double RoundTrip(int rank) {
  int Message = 0;
  const double Start = MPI_Wtime();
  if (rank == 0) {
    MPI_Send(&Message, 1, MPI_INT, 1, 0, MPI_COMM_WORLD);
    MPI_Recv(&Message, 1, MPI_INT, 1, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  } else {
    MPI_Recv(&Message, 1, MPI_INT, 0, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    MPI_Send(&Message, 1, MPI_INT, 0, 0, MPI_COMM_WORLD);
  }
  return MPI_Wtime() - Start;
}

// Every rank streams StreamRows rows to the next rank (in a ring) and receives as many from the
// one before, StreamWindow at a time into the rows of landing; returns the slowest rank's receiving
// rate in bytes per second.
static double StreamRate(int rank, int count, std::vector<int>& row, std::vector<int>& landing) {
  const int Entries = static_cast<int>(row.size());
  // A pair of requests per slot of the window: the receive into the slot's row, and its send.
  std::vector<MPI_Request> Requests(2 * StreamWindow, MPI_REQUEST_NULL);
  MPI_Barrier(MPI_COMM_WORLD);
  const double Start = MPI_Wtime();
  for (int r = 0; r < StreamRows; r++) {
    const int Slot = r % StreamWindow;
    MPI_Waitall(2, &Requests[2 * Slot], MPI_STATUSES_IGNORE);
    MPI_Irecv(&landing[static_cast<size_t>(Slot) * Entries], Entries, MPI_INT, (rank + count - 1) % count, 1,
              MPI_COMM_WORLD, &Requests[2 * Slot]);
    MPI_Isend(row.data(), Entries, MPI_INT, (rank + 1) % count, 1, MPI_COMM_WORLD, &Requests[2 * Slot + 1]);
  }
  MPI_Waitall(2 * StreamWindow, Requests.data(), MPI_STATUSES_IGNORE);
  const double Rate = static_cast<double>(StreamRows) * Entries * sizeof(int) / (MPI_Wtime() - Start);
  double Slowest = 0.0;
  MPI_Allreduce(&Rate, &Slowest, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
  return Slowest;
}

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int Rank = 0, Count = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
  MPI_Comm_size(MPI_COMM_WORLD, &Count);
  std::vector<int> Row(argc > 1 ? atoi(argv[1]) : 4096), Landing(StreamWindow * Row.size());
  std::vector<double> Trips, Rates;
  if (Rank < 2)
    for (int t = 0; t < RoundTrips; t++) Trips.push_back(RoundTrip(Rank));
  for (int s = 0; s < Streams; s++) Rates.push_back(StreamRate(Rank, Count, Row, Landing));
  if (Rank == 0) {
    printf("{\"procs\": %d, \"round_trip_us\": %.1f, \"stream_mb_s\": %.1f, \"row_bytes\": %zu}\n", Count,
           Median(Trips) * 1e6, Median(Rates) / 1e6, Row.size() * sizeof(int));
    fflush(stdout);
  }
  MPI_Finalize();
  return 0;
}
