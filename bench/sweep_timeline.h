/// \file sweep_timeline.h
/// The marks the sweep sets when it is compiled for the timeline (FLOYD_SWEEP_TIMELINE), and the
/// recording twins of the calls it makes into the kernel.
#pragma once

/// What the sweep is doing: waiting for a batch's broadcasts, bringing the pivot rows of a batch
/// up and sending them, finishing the pivot rows of a batch, relaxing the other rows through it.
enum SweepWork { SweepWorkComplete, SweepWorkAhead, SweepWorkFinish, SweepWorkBehind };

/// Sets what the sweep is doing from here on, and the batch it does it for.
void MarkSweepWork(SweepWork work, int batch);

/// RelaxRowsThroughPivots, timed under the present mark.
void TimedRelaxRows(int* rows, int n, int rowCount, int k, int stepCount, const int* pivotCopies, int copies,
                    int firstSlot);

/// BringPivotRowsUp and FinishPivotRows, timed under the present mark.
void TimedBringPivotRowsUp(int* rows, int n, int count, int k, int* pivotCopies, int copies, int firstSlot);
void TimedFinishPivotRows(int* rows, int n, int count, int k, const int* pivotCopies, int copies, int firstSlot);

/// StorePivotCopy, timed under the present mark.
void TimedStorePivotCopy(const int* pivotRow, int n, int slot, int copies, int* pivotCopies);

#ifdef FLOYD_SWEEP_TIMELINE
#define RelaxRowsThroughPivots TimedRelaxRows
#define BringPivotRowsUp TimedBringPivotRowsUp
#define FinishPivotRows TimedFinishPivotRows
#define StorePivotCopy TimedStorePivotCopy
#endif
