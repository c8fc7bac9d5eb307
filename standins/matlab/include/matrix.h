/* The MATLAB C Matrix API as this project uses it: our own declarations of
 * the documented functions, for building and testing the MEX modules without
 * a MATLAB installation. A build against MATLAB uses MATLAB's own headers and
 * libraries instead; product code includes only mex.h and calls only
 * documented functions, so it builds unchanged against either. */
#ifndef STIMGATE_STANDIN_MATRIX_H
#define STIMGATE_STANDIN_MATRIX_H

#include <stddef.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef MX_STANDIN_BUILD_LIBMX
#define MX_API __declspec(dllexport)
#else
#define MX_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;
typedef uint16_t mxChar;      /* one UTF-16 code unit */
typedef bool mxLogical;       /* one byte */

typedef struct mxArray_tag mxArray;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX } mxComplexity;

/* 64-bit MATLAB offers the large-array forms of the functions whose
 * signatures hold mwSize or mwIndex under versioned export names ending in
 * _730; the plain names, where a release still exports them, are the old
 * forms with int sizes kept for modules built before large arrays. So a
 * 64-bit module must bind the versioned names, and these macros give them,
 * as MATLAB's own headers do. Our libmx exports only the versioned names for
 * 64-bit builds, so a module that bound a plain name would not link.
 * 32-bit MATLAB binds the plain names: there int and size_t are one width. */
#if defined(_WIN64)
#define mxGetNumberOfDimensions mxGetNumberOfDimensions_730
#define mxGetDimensions mxGetDimensions_730
#define mxGetCell mxGetCell_730
#define mxSetCell mxSetCell_730
#define mxGetField mxGetField_730
#define mxGetFieldByNumber mxGetFieldByNumber_730
#define mxSetField mxSetField_730
#define mxSetFieldByNumber mxSetFieldByNumber_730
#define mxGetString mxGetString_730
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#define mxCreateLogicalMatrix mxCreateLogicalMatrix_730
#define mxCreateNumericMatrix mxCreateNumericMatrix_730
#define mxCreateNumericArray mxCreateNumericArray_730
#define mxCreateCharArray mxCreateCharArray_730
#define mxCreateCellMatrix mxCreateCellMatrix_730
#define mxCreateCellArray mxCreateCellArray_730
#define mxCreateStructMatrix mxCreateStructMatrix_730
#define mxCreateStructArray mxCreateStructArray_730
#endif

/* Inspecting arrays */
MX_API mxClassID mxGetClassID(const mxArray* pa);
MX_API const char* mxGetClassName(const mxArray* pa);
MX_API size_t mxGetM(const mxArray* pa);
MX_API size_t mxGetN(const mxArray* pa);
MX_API mwSize mxGetNumberOfDimensions(const mxArray* pa);
MX_API const mwSize* mxGetDimensions(const mxArray* pa);
MX_API size_t mxGetNumberOfElements(const mxArray* pa);
MX_API size_t mxGetElementSize(const mxArray* pa);
MX_API bool mxIsEmpty(const mxArray* pa);
MX_API bool mxIsNumeric(const mxArray* pa);
MX_API bool mxIsLogical(const mxArray* pa);
MX_API bool mxIsChar(const mxArray* pa);
MX_API bool mxIsCell(const mxArray* pa);
MX_API bool mxIsStruct(const mxArray* pa);
MX_API bool mxIsDouble(const mxArray* pa);
MX_API bool mxIsSingle(const mxArray* pa);
MX_API bool mxIsInt8(const mxArray* pa);
MX_API bool mxIsUint8(const mxArray* pa);
MX_API bool mxIsInt16(const mxArray* pa);
MX_API bool mxIsUint16(const mxArray* pa);
MX_API bool mxIsInt32(const mxArray* pa);
MX_API bool mxIsUint32(const mxArray* pa);
MX_API bool mxIsInt64(const mxArray* pa);
MX_API bool mxIsUint64(const mxArray* pa);
MX_API bool mxIsComplex(const mxArray* pa);
MX_API bool mxIsSparse(const mxArray* pa);
MX_API bool mxIsScalar(const mxArray* pa);
MX_API bool mxIsLogicalScalar(const mxArray* pa);
MX_API bool mxIsLogicalScalarTrue(const mxArray* pa);

/* Data access */
MX_API double mxGetScalar(const mxArray* pa);
MX_API void* mxGetData(const mxArray* pa);
MX_API double* mxGetPr(const mxArray* pa);
MX_API mxLogical* mxGetLogicals(const mxArray* pa);
MX_API mxChar* mxGetChars(const mxArray* pa);
MX_API mxArray* mxGetCell(const mxArray* pa, mwIndex i);
MX_API void mxSetCell(mxArray* pa, mwIndex i, mxArray* value);
MX_API int mxGetNumberOfFields(const mxArray* pa);
MX_API const char* mxGetFieldNameByNumber(const mxArray* pa, int n);
MX_API int mxGetFieldNumber(const mxArray* pa, const char* name);
MX_API mxArray* mxGetField(const mxArray* pa, mwIndex i, const char* name);
MX_API mxArray* mxGetFieldByNumber(const mxArray* pa, mwIndex i, int n);
MX_API void mxSetField(mxArray* pa, mwIndex i, const char* name, mxArray* value);
MX_API void mxSetFieldByNumber(mxArray* pa, mwIndex i, int n, mxArray* value);
MX_API int mxAddField(mxArray* pa, const char* name);

/* Text, or NULL for a non-char array. mxArrayToString and mxGetString give
 * the user's locale (its ANSI code page: characters it lacks become '?'),
 * mxArrayToUTF8String gives UTF-8. */
MX_API char* mxArrayToString(const mxArray* pa);
MX_API char* mxArrayToUTF8String(const mxArray* pa);
MX_API int mxGetString(const mxArray* pa, char* buf, mwSize buflen);

/* Creating arrays (zero-filled; cell and struct elements empty) */
MX_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);
MX_API mxArray* mxCreateDoubleScalar(double value);
MX_API mxArray* mxCreateLogicalScalar(mxLogical value);
MX_API mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
MX_API mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity flag);
MX_API mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag);
MX_API mxArray* mxCreateCharArray(mwSize ndim, const mwSize* dims);
MX_API mxArray* mxCreateString(const char* str);  /* str in the user's locale */
MX_API mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
MX_API mxArray* mxCreateCellArray(mwSize ndim, const mwSize* dims);
MX_API mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames);
MX_API mxArray* mxCreateStructArray(mwSize ndim, const mwSize* dims, int nfields, const char** fieldnames);
MX_API mxArray* mxDuplicateArray(const mxArray* pa);
MX_API void mxDestroyArray(mxArray* pa);

/* Memory that MATLAB frees at the end of the MEX call unless made persistent */
MX_API void* mxMalloc(size_t n);
MX_API void* mxCalloc(size_t n, size_t size);
MX_API void mxFree(void* ptr);

#ifdef __cplusplus
}
#endif

#endif
