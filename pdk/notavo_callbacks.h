// The host's callbacks, listed once. Each row is
//   X(group, body, wrapperResult, callbackResult, name, (parameters), (arguments))
// - group: what the plug-in's wrapper answers when the host does not export the
//   callback (NXG_CALL: the host must export it; the wrapper still never calls a
//   null address and answers 0 / null / nothing).
// - body: NXB_GEN for a wrapper generated from the row, NXB_OWN for a wrapper
//   written by hand because it does more than forward.
// - wrapperResult: what the plug-in's wrapper answers (16-bit host answers are
//   widened with their sign, truth values taken from the low 8 bits).
// - callbackResult: what the host's function returns.
// The data-layout version code is always the last parameter.
//
// The host exports these names with C linkage. The plug-in's wrappers carry the
// same names with C++ linkage, so the two never collide.
#ifndef PDK_NOTAVO_CALLBACKS_H
#define PDK_NOTAVO_CALLBACKS_H

#include "notavo_records.h"

// What a wrapper answers when the host does not export its callback.
enum NXGroup { NXG_CALL, NXG_ZERO, NXG_VOID, NXG_MINUS1, NXG_MINUS2, NXG_BLANK, NXG_FOUR, NXG_WINDOW };
// Whether a wrapper is generated from its row or written by hand.
enum NXBody { NXB_GEN, NXB_OWN };

// The nineteen 32-bit parameters of NX_QueryAriaSlot, and their names as
// arguments (NX_A19).
#define NX_P19 uint32_t q1, uint32_t q2, uint32_t q3, uint32_t q4, uint32_t q5, uint32_t q6, uint32_t q7, \
               uint32_t q8, uint32_t q9, uint32_t q10, uint32_t q11, uint32_t q12, uint32_t q13,         \
               uint32_t q14, uint32_t q15, uint32_t q16, uint32_t q17, uint32_t q18, uint32_t q19
// The arguments of NX_QueryAriaSlot's nineteen parameters (NX_P19).
#define NX_A19 q1, q2, q3, q4, q5, q6, q7, q8, q9, q10, q11, q12, q13, q14, q15, q16, q17, q18, q19

// Every host callback, one row each, as X(group, body, wrapperResult,
// callbackResult, name, (parameters), (arguments)): the wrappers, their
// function pointer types, the substitute host's handlers and the callback
// IDs are all generated from it. What each argument means: the page "Host
// callbacks" of this reference.
#define NX_CALLBACK_LIST(X)                                                                                   \
    /* The host must export these. */                                                                        \
    X(NXG_CALL, NXB_GEN, EXTGF2005a*, EXTGF2005a*, NX_LoadTGF,                                                \
      (uint16_t first, int16_t slot, int16_t measure, int16_t layer, int16_t mode, uint32_t version),        \
      (first, slot, measure, layer, mode, version))                                                          \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_InsertEXENTRY,                                                  \
      (EXTGF2005a * frame, int16_t index, int16_t count, uint32_t version), (frame, index, count, version))  \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_DeleteEXENTRY,                                                  \
      (EXTGF2005a * frame, int16_t index, int16_t count, uint32_t version), (frame, index, count, version))  \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_SaveTGF, (EXTGF2005a * frame, uint32_t version), (frame, version)) \
    X(NXG_CALL, NXB_GEN, void, void, NX_FreeTGF, (EXTGF2005a * frame, uint32_t version), (frame, version))    \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_RebeamRegion, (const EREGION* region, uint32_t version),        \
      (region, version))                                                                                     \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_RebarRegion,                                                    \
      (uint32_t a1, uint16_t a2, int16_t a3, int16_t a4, int16_t a5, uint32_t version),                      \
      (a1, a2, a3, a4, a5, version))                                                                         \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_AlertMessage,                                                   \
      (uint32_t zero1, uint16_t zero2, uint32_t zero3, const char* text, uint32_t version),                  \
      (zero1, zero2, zero3, text, version))                                                                  \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_LoadEData,                                                      \
      (uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version),                              \
      (tag, key, buffer, size, version))                                                                     \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_SaveEData,                                                      \
      (uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version), (tag, key, buffer, size, version)) \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_CreateEData,                                                    \
      (uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version), (tag, key, buffer, size, version)) \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_DeleteEData, (uint32_t tag, void* key, uint32_t version),       \
      (tag, key, version))                                                                                   \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_PreviousEData,                                                  \
      (uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t version),                              \
      (tag, key, buffer, size, version))                                                                     \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_NextEData,                                                      \
      (uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t version),                              \
      (tag, key, buffer, size, version))                                                                     \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_Dialog, (uint32_t a1, uint32_t a2, uint32_t version),           \
      (a1, a2, version))                                                                                     \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_EndDialog, (void* dialog, int16_t result, uint32_t version),    \
      (dialog, result, version))                                                                             \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_EnableDlgItem,                                                  \
      (void* dialog, uint32_t item, int16_t enable, uint32_t version), (dialog, item, enable, version))      \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SetDlgFocus, (void* dialog, uint32_t item, uint32_t version),   \
      (dialog, item, version))                                                                               \
    X(NXG_CALL, NXB_GEN, int32_t, int32_t, NX_GetDlgCntlVal, (void* dialog, uint32_t item, uint32_t version), \
      (dialog, item, version))                                                                               \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SetDlgCntlVal,                                                  \
      (void* dialog, uint32_t item, int32_t value, uint32_t version), (dialog, item, value, version))        \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SlotToInst, (int16_t slot, uint16_t instList, uint32_t version), \
      (slot, instList, version))                                                                             \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_InstToSlot, (int16_t staff, uint16_t instList, uint32_t version), \
      (staff, instList, version))                                                                            \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_ScrollTo, (int16_t measure, int16_t slot, uint32_t version),    \
      (measure, slot, version))                                                                              \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_Playback, (uint32_t mode, uint32_t version), (mode, version))   \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_ListenToMidi, (uint32_t mode, uint32_t version), (mode, version)) \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_FontNameToNum, (const char* name, uint32_t version),            \
      (name, version))                                                                                       \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_FontNumToName,                                                  \
      (int16_t fontNumber, char* name256, uint32_t version), (fontNumber, name256, version))                 \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_GetCurERegions,                                                 \
      (void* out4, void* out36, EREGION* out, uint32_t version), (out4, out36, out, version))                 \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_RedrawMusic, (uint32_t version), (version))                     \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_CopyMidi, (uint32_t a1, uint32_t version), (a1, version))       \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_PasteMidi, (uint32_t a1, uint32_t version), (a1, version))      \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_NoteToMidi, (uint32_t a1, uint32_t a2, uint32_t version),       \
      (a1, a2, version))                                                                                     \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_NoteMover, (uint32_t a1, uint32_t a2, uint32_t version),        \
      (a1, a2, version))                                                                                     \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_GetKeySig, (int16_t measure, int16_t staff, uint32_t version),  \
      (measure, staff, version))                                                                             \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SelectNote, (uint32_t a1, uint32_t a2, uint32_t version),       \
      (a1, a2, version))                                                                                     \
    X(NXG_CALL, NXB_GEN, uint32_t, uint32_t, NX_SetTimer, (void* dialog, uint32_t millis, uint32_t version),  \
      (dialog, millis, version))                                                                             \
    X(NXG_CALL, NXB_GEN, uint32_t, uint32_t, NX_GetDlgItemUser,                                               \
      (void* dialog, uint32_t item, uint32_t version), (dialog, item, version))                              \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SetDlgItemUser,                                                 \
      (void* dialog, uint32_t item, uint32_t value, uint32_t version), (dialog, item, value, version))       \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_MidiNoteToString, (int16_t note, char* text, uint32_t version), \
      (note, text, version))                                                                                 \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_StringToMidiNote, (const char* text, uint32_t version),         \
      (text, version))                                                                                       \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_GetSyllable, (uint32_t a1, uint32_t a2, uint32_t version),      \
      (a1, a2, version))                                                                                     \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SyllableInfo,                                                   \
      (uint32_t a1, int16_t a2, int16_t a3, uint32_t a4, int16_t a5, uint32_t a6, uint32_t a7, uint32_t a8,  \
       uint32_t a9, uint32_t version),                                                                       \
      (a1, a2, a3, a4, a5, a6, a7, a8, a9, version))                                                         \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_ParseCaretCommand,                                              \
      (uint32_t a1, uint32_t a2, uint32_t version), (a1, a2, version))                                       \
    X(NXG_CALL, NXB_GEN, int32_t, int32_t, NX_UpdateLayout, (int16_t page, int16_t flag, uint32_t version),   \
      (page, flag, version))                                                                                 \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_GetEntryMetrics,                                                \
      (int16_t a1, int16_t a2, uint32_t a3, void* a4, void* a5, int16_t a6, uint32_t version),               \
      (a1, a2, a3, a4, a5, a6, version))                                                                     \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_GetTGFEntryMetrics,                                             \
      (EXTGF2005a * frame, void* entryMetrics, void* measureMetrics, int16_t a4, uint32_t version),          \
      (frame, entryMetrics, measureMetrics, a4, version))                                                    \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_FontDialog, (void* info, uint32_t version), (info, version))    \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SymbolDialog, (void* info, uint32_t version), (info, version))  \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SelectionDialog, (void* info, uint32_t version), (info, version)) \
    X(NXG_CALL, NXB_GEN, int32_t, int32_t, NX_GetMeasureDuration, (int16_t measure, uint32_t version),        \
      (measure, version))                                                                                    \
    X(NXG_CALL, NXB_GEN, int32_t, int32_t, NX_GetTGFDuration, (EXTGF2005a * frame, uint32_t version),         \
      (frame, version))                                                                                      \
    X(NXG_CALL, NXB_OWN, int32_t, int16_t, NX_ReduceEntries,                                                  \
      (EXTGF2005a * frame, uint32_t a2, uint32_t version), (frame, a2, version))                             \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_StartMassEdit, (uint32_t version), (version))                   \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_EndMassEdit, (uint32_t version), (version))                     \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_MassEditProgress, (uint32_t done, uint32_t version),            \
      (done, version))                                                                                       \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_GetShowLayer, (int16_t layer, uint32_t version), (layer, version)) \
    X(NXG_CALL, NXB_GEN, int32_t, int32_t, NX_GetDlgItemVal, (void* dialog, uint32_t item, uint32_t version), \
      (dialog, item, version))                                                                               \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SetDlgItemVal,                                                  \
      (void* dialog, uint32_t item, int32_t value, uint32_t version), (dialog, item, value, version))        \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_GetDlgString,                                                   \
      (void* dialog, uint32_t item, char* text, uint32_t version), (dialog, item, text, version))            \
    X(NXG_CALL, NXB_GEN, int32_t, int16_t, NX_SetDlgString,                                                   \
      (void* dialog, uint32_t item, const char* text, uint32_t version), (dialog, item, text, version))      \
    /* Missing: answer 0 without calling. */                                                                 \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_SetCurrentVarnelDocument, (int32_t document, uint32_t version), \
      (document, version))                                                                                   \
    X(NXG_ZERO, NXB_GEN, int32_t, int32_t, NX_GetCurrentVarnelDocument, (uint32_t version), (version))        \
    X(NXG_ZERO, NXB_GEN, int32_t, int32_t, NX_GetNextVarnelDocument, (int32_t document, uint32_t version),    \
      (document, version))                                                                                   \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetNotavoPath, (char* path, uint32_t version), (path, version)) \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetGraphicPath, (uint32_t graphic, char* path, uint32_t version), \
      (graphic, path, version))                                                                              \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_CreateGraphic, (const char* path, uint32_t a2, uint32_t version), \
      (path, a2, version))                                                                                   \
    X(NXG_ZERO, NXB_OWN, int32_t, int16_t, NX_StartNotavoEdit, (uint32_t a1, uint32_t version), (a1, version)) \
    X(NXG_ZERO, NXB_OWN, int32_t, int16_t, NX_EndNotavoEdit, (uint32_t version), (version))                   \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetDocumentPath, (char* path, uint32_t version), (path, version)) \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_SelectExpressionDialog,                                         \
      (uint32_t a1, uint32_t a2, uint32_t version), (a1, a2, version))                                       \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_MassMover, (uint32_t a1, uint32_t a2, uint32_t version),        \
      (a1, a2, version))                                                                                     \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_EnableBusyDetection, (int16_t enable, uint32_t version),        \
      (enable, version))                                                                                     \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_ExecuteMenuItem, (uint32_t item, uint32_t version),             \
      (item, version))                                                                                       \
    X(NXG_ZERO, NXB_OWN, int32_t, int16_t, NX_AnalyzeChord,                                                   \
      (uint32_t a1, uint32_t a2, uint32_t a3, uint32_t version), (a1, a2, a3, version))                      \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_InsertMeasures, (int16_t at, int16_t count, uint32_t version),  \
      (at, count, version))                                                                                  \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_DeleteMeasures, (int16_t first, int16_t last, uint32_t version), \
      (first, last, version))                                                                                \
    X(NXG_ZERO, NXB_GEN, int32_t, int32_t, NX_NewVarnelDocument, (uint32_t a1, uint32_t version), (a1, version)) \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_CloseVarnelDocument, (int32_t document, uint32_t version),      \
      (document, version))                                                                                   \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_IsVarnelDocumentDirty, (int32_t document, uint32_t version),    \
      (document, version))                                                                                   \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_PrintCurrentDocument, (uint32_t a1, uint32_t version),          \
      (a1, version))                                                                                         \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_PrintDocument, (int32_t document, uint32_t a2, uint32_t version), \
      (document, a2, version))                                                                               \
    X(NXG_ZERO, NXB_GEN, int32_t, int32_t, NX_OpenDocument, (const char* path, uint32_t a2, uint32_t version), \
      (path, a2, version))                                                                                   \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_CloseCurrentDocumentWindow, (uint32_t version), (version))      \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_SaveDocument, (int32_t document, const char* path, uint32_t version), \
      (document, path, version))                                                                             \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetWindowCount, (uint32_t version), (version))                  \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetWindowInfoList, (void* list, int16_t count, uint32_t version), \
      (list, count, version))                                                                                \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetCurrentWindowInfo, (void* info, uint32_t version), (info, version)) \
    X(NXG_ZERO, NXB_GEN, int32_t, int32_t, NX_GetCurrentWindow, (uint32_t version), (version))                \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_SetCurrentWindow, (int32_t window, uint32_t version),           \
      (window, version))                                                                                     \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_QueryK2Slot, (uint32_t a1, uint32_t a2, uint32_t version),      \
      (a1, a2, version))                                                                                     \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_QueryAriaSlot, (NX_P19, uint32_t version), (NX_A19, version))   \
    X(NXG_ZERO, NXB_GEN, int32_t, int32_t, NX_CopyCutMusic, (uint32_t a1, uint32_t a2, uint32_t version),     \
      (a1, a2, version))                                                                                     \
    X(NXG_ZERO, NXB_GEN, bool, uint8_t, NX_InsertMergeMusic,                                                  \
      (uint32_t a1, uint32_t a2, uint8_t merge, uint32_t version), (a1, a2, merge, version))                 \
    X(NXG_ZERO, NXB_GEN, bool, uint8_t, NX_DisposeNotavoClipFileToken, (uint32_t token, uint32_t version),    \
      (token, version))                                                                                      \
    X(NXG_ZERO, NXB_GEN, bool, uint8_t, NX_SetDefaultMusicFont,                                               \
      (int16_t font, int16_t size, uint16_t efx, uint32_t version), (font, size, efx, version))              \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_AutoRehearsalInsert, (uint32_t a1, uint32_t version), (a1, version)) \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetPercMapRefData,                                              \
      (uint32_t a1, uint32_t a2, uint32_t a3, uint32_t version), (a1, a2, a3, version))                      \
    X(NXG_ZERO, NXB_GEN, uint32_t, uint16_t, NX_CreatePercMapRefData,                                         \
      (uint32_t a1, uint32_t a2, uint32_t a3, uint32_t version), (a1, a2, a3, version))                      \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetEntryMetrics2009a,                                           \
      (int16_t a1, int16_t a2, uint32_t a3, void* a4, void* a5, int16_t a6, uint32_t version),               \
      (a1, a2, a3, a4, a5, a6, version))                                                                     \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetTGFEntryMetrics2009a,                                        \
      (EXTGF2005a * frame, void* entryMetrics, void* measureMetrics, int16_t a4, uint32_t version),          \
      (frame, entryMetrics, measureMetrics, a4, version))                                                    \
    X(NXG_ZERO, NXB_GEN, int32_t, int16_t, NX_GetMeasureMetrics,                                              \
      (int16_t measure, int16_t staff, void* metrics, uint32_t version), (measure, staff, metrics, version)) \
    /* Missing: do nothing. */                                                                               \
    X(NXG_VOID, NXB_GEN, void, void, NX_KillTimer, (void* dialog, uint32_t timer, uint32_t version),          \
      (dialog, timer, version))                                                                              \
    X(NXG_VOID, NXB_GEN, void, void, NX_SetCurERegion, (const EREGION* region, uint32_t version), (region, version)) \
    X(NXG_VOID, NXB_OWN, void, void, NX_CancelNotavoEdit, (uint32_t version), (version))                      \
    X(NXG_VOID, NXB_GEN, void, void, NX_RebuildMenuSystem, (uint32_t version), (version))                     \
    X(NXG_VOID, NXB_GEN, void, void, NX_SetVarnelDocumentDirty, (int32_t document, int16_t dirty, uint32_t version), \
      (document, dirty, version))                                                                            \
    X(NXG_VOID, NXB_GEN, void, void, NX_GetPrintSettings, (void* settings, uint32_t version), (settings, version)) \
    X(NXG_VOID, NXB_GEN, void, void, NX_PrintDocuments, (void* list, uint32_t count, uint32_t version),       \
      (list, count, version))                                                                                \
    X(NXG_VOID, NXB_GEN, void, void, NX_DeleteMidiExpressions, (int16_t measure, int16_t staff, uint32_t version), \
      (measure, staff, version))                                                                             \
    X(NXG_VOID, NXB_GEN, void, void, NX_DeleteTempoRecords, (int16_t first, int16_t last, uint32_t version),  \
      (first, last, version))                                                                                \
    X(NXG_VOID, NXB_GEN, void, void, NX_SetCurrentPartID, (uint32_t part, uint32_t version), (part, version)) \
    X(NXG_VOID, NXB_GEN, void, void, NX_SetCurrentPartInView, (uint32_t part, uint32_t version), (part, version)) \
    X(NXG_VOID, NXB_GEN, void, void, NX_OpenHelpItem, (const char* item, uint32_t version), (item, version))  \
    X(NXG_VOID, NXB_GEN, void, void, NX_GetOrbelParts, (void* parts, uint32_t version), (parts, version))     \
    X(NXG_VOID, NXB_GEN, void, void, NX_FreeEntryMetrics, (void* metrics, uint32_t version), (metrics, version)) \
    X(NXG_VOID, NXB_GEN, void, void, NX_FreeMeasureMetrics, (void* metrics, uint32_t version), (metrics, version)) \
    /* Missing: answer -1. */                                                                                \
    X(NXG_MINUS1, NXB_GEN, int32_t, int16_t, NX_ProcessMidiData,                                              \
      (uint32_t a1, uint32_t a2, uint32_t version), (a1, a2, version))                                       \
    X(NXG_MINUS1, NXB_GEN, int32_t, int32_t, NX_GetCurrentPartID, (uint32_t version), (version))              \
    X(NXG_MINUS1, NXB_GEN, int32_t, int32_t, NX_GetNextPartID, (int32_t part, uint32_t version), (part, version)) \
    X(NXG_MINUS1, NXB_GEN, int32_t, int16_t, NX_CountParts, (uint32_t version), (version))                    \
    X(NXG_MINUS1, NXB_GEN, int32_t, int16_t, NX_GetPlaybackSystem, (uint32_t version), (version))             \
    /* Missing: answer -2. */                                                                                \
    X(NXG_MINUS2, NXB_GEN, int32_t, int16_t, NX_GetTextEncoding, (uint32_t version), (version))               \
    /* Missing: answer the one-blank text. */                                                                \
    X(NXG_BLANK, NXB_GEN, const char*, const char*, NX_GetPartName, (int32_t part, uint32_t version),         \
      (part, version))                                                                                       \
    /* Missing: answer 4 layers. */                                                                          \
    X(NXG_FOUR, NXB_GEN, int32_t, int16_t, NX_GetMaxLayers, (uint32_t version), (version))                    \
    /* Missing, or an old version code: the window system does the work. */                                  \
    X(NXG_WINDOW, NXB_OWN, int32_t, int16_t, NX_ShowHideDlgItem,                                              \
      (void* dialog, uint32_t item, int16_t show, uint32_t version), (dialog, item, show, version))

// Function pointer types of the host's callbacks: NX_LoadEData_fn and so on.
#define NX_DECLARE_CALLBACK_TYPE(group, body, wret, cbret, name, params, args) typedef cbret(*name##_fn) params;
// Expands every row of the list into one typedef, `typedef cbret (*name_fn) params;`, using only
// callbackResult, name and parameters; group, body, wrapperResult and arguments are dropped. The
// pointer types therefore follow the host's own return types, not the wrapper's widened ones. For
// example, the NX_SaveTGF row yields `typedef int16_t (*NX_SaveTGF_fn)(EXTGF2005a* frame, uint32_t
// version);`, while its wrapper answers int32_t. NX_QueryAriaSlot_fn takes twenty parameters: the
// nineteen from NX_P19 plus the version code. The `_fn` suffix keeps these names apart from the
// wrappers and the host exports. The macro is undefined right after expansion, so the same name
// can later be defined with a different body.
NX_CALLBACK_LIST(NX_DECLARE_CALLBACK_TYPE)
#undef NX_DECLARE_CALLBACK_TYPE

#endif
