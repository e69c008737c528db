/// \file paths.h
/// Floyd's algorithm over the row blocks: shortest path lengths between all pairs of vertices.
#pragma once

/// Inside the sweep a missing path is held as FarLength instead of NoEdge: the rows relaxed and the
/// pivot rows broadcast hold it (the reference variant's held form is the stored form itself).
/// Every path of at most MaxVertexCount - 1 edges of weight at most MaxDrawValue + 1 is shorter
/// (32767 * 32768 < FarLength), and FarLength + FarLength still fits an int, so a plain minimum of
/// sums gives PathLengthMin's result: a sum with a far term is never below the entry it competes
/// with.
const int FarLength = 0x3FFFFFFF;

/// Turns count entries of NoEdge or lengths into the held form: NoEdge becomes FarLength. Entries
/// held already stay as they are.
void HoldLengths(int* entries, long long count);

/// Turns count held entries back: FarLength becomes NoEdge.
void StoreLengths(int* entries, long long count);

/// Entries of a buffer that holds the given number of pivot copies of rows of n entries, kept in
/// the layout RelaxRowsThroughPivots reads (strips of columns, each holding every copy in turn).
long long PivotCopiesEntries(int n, int copies);

/// Stores pivotRow (n entries, held or not) as copy number slot of pivotCopies, a buffer of
/// PivotCopiesEntries(n, copies) entries, in the held form.
void StorePivotCopy(const int* pivotRow, int n, int slot, int copies, int* pivotCopies);

/// Applies the steps of pivot vertices k..k+stepCount-1, in that order, to each of rowCount rows
/// (n entries each, consecutive, in the held form). The copy of step k+s is copy firstSlot+s of pivotCopies, a
/// buffer of the given number of copies filled by StorePivotCopy; it and the rows must have
/// received every step before it, as Floyd's algorithm does with a graph of at most 32768
/// vertices and entries NoEdge or 0..32768 at the start (every path length then stays below
/// 2^30). Each row gets exactly the updates of the step-by-step form, held: entry (i, j) becomes
/// PathLengthMin of itself and (i, k+s) + pivot[j], unless either term is NoEdge (FarLength), with
/// entry (i, k+s) as it stands before step k+s. Only the order in which rows and columns are visited
/// differs.
void RelaxRowsThroughPivots(int* rows, int n, int rowCount, int k, int stepCount, const int* pivotCopies,
                            int copies, int firstSlot);

/// Most pivot rows BringPivotRowsUp and FinishPivotRows take at once.
const int PivotRowsAtOnce = 128;

/// Pivot rows k..k+count-1 (count at most PivotRowsAtOnce; n entries each, consecutive, held), each
/// of which has had every step before k: gives row k+i the steps k..k+i-1, so that it stands as the
/// pivot of step k+i, and stores it so as copy firstSlot+i of pivotCopies (a buffer of the given
/// number of copies, as StorePivotCopy would).
void BringPivotRowsUp(int* rows, int n, int count, int k, int* pivotCopies, int copies, int firstSlot);

/// The same rows as BringPivotRowsUp left them, with the copies it stored: gives row k+i the steps
/// k+i+1..k+count-1, so that each has had steps k..k+count-1, exactly as RelaxRowsThroughPivots
/// would give them.
void FinishPivotRows(int* rows, int n, int count, int k, const int* pivotCopies, int copies, int firstSlot);

/// Steps whose pivot copies the sweep applies together, a batch (longer on one rank: floyd_sweep.cpp).
const int SweepBatchSteps = 64;

/// Steps of each batch (the last may be shorter) of FloydSweep over n vertices on this job's ranks.
int SweepBatchLength(int n);

/// Collective, before the sweep: true when FLOYD_KERNEL is unset, or names a kernel variant
/// (kernel_variants.h) that every rank's binary holds and its processor runs. Otherwise the
/// lowest rank that cannot run it says why, naming its choices, in one line that rank 0 writes
/// on standard error, and every rank returns false.
bool KernelChosenOnEveryRank();

/// Entries of the pivot buffer FloydSweep allocates for n vertices: the pivot copies of the batch
/// being applied and of the batches whose broadcasts are under way, and the rows those broadcasts
/// land in.
long long SweepBufferEntries(int n);

/// Collective: turns every rank's block (rowCount*n) into shortest path lengths. Returns false,
/// on every rank and with the block untouched, when the pivot buffer cannot be allocated.
bool FloydSweep(int* block, int n, int rowCount);
