/// \file link_probe.cpp
/// The link between ranks 0 and 1: floyd_link_probe [row entries, default 4096]. Prints one JSON
/// line with the median round trip of a one-int message and the median rate of a stream of rows.
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

static const int RoundTrips = 200;
static const int StreamRows = 2000;
static const int Streams = 5;

static double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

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

// Rank 0 streams StreamRows rows to rank 1, which answers once all have arrived; returns bytes per
// second on rank 0.
static double StreamRate(int rank, std::vector<int>& row) {
  const int Entries = static_cast<int>(row.size());
  std::vector<MPI_Request> Requests(StreamRows);
  const double Start = MPI_Wtime();
  for (int r = 0; r < StreamRows; r++) {
    if (rank == 0)
      MPI_Isend(row.data(), Entries, MPI_INT, 1, 1, MPI_COMM_WORLD, &Requests[r]);
    else
      MPI_Irecv(row.data(), Entries, MPI_INT, 0, 1, MPI_COMM_WORLD, &Requests[r]);
  }
  MPI_Waitall(StreamRows, Requests.data(), MPI_STATUSES_IGNORE);
  RoundTrip(rank);
  return static_cast<double>(StreamRows) * Entries * sizeof(int) / (MPI_Wtime() - Start);
}

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int Rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
  std::vector<int> Row(argc > 1 ? atoi(argv[1]) : 4096);
  std::vector<double> Trips, Rates;
  if (Rank < 2) {
    for (int t = 0; t < RoundTrips; t++) Trips.push_back(RoundTrip(Rank));
    for (int s = 0; s < Streams; s++) Rates.push_back(StreamRate(Rank, Row));
  }
  if (Rank == 0) {
    printf("{\"round_trip_us\": %.1f, \"stream_mb_s\": %.1f, \"row_bytes\": %zu}\n", Median(Trips) * 1e6,
           Median(Rates) / 1e6, Row.size() * sizeof(int));
    fflush(stdout);
  }
  MPI_Finalize();
  return 0;
}
