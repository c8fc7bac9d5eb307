/*
 * Provides three base classes that give every DirectInput 8 method of IDirectInput8W,
 * IDirectInputDevice8W and IDirectInputJoyConfig8 an E_NOTIMPL body, so a fake derives from one
 * and overrides only the calls it serves. None of them implements QueryInterface, AddRef or
 * Release from IUnknown, so each class stays abstract. A derived fake must supply reference
 * counting and interface lookup before it can be instantiated. Every default body returns without
 * touching its arguments, so out parameters keep whatever the caller put in them. FAILED() is true
 * for every default result.
 */
#pragma once

// Default bodies for the DirectInput interfaces the fake serves, so that
// each fake class shows only what it does.

#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>
#include <dinputd.h>

// Every method of IDirectInput8W answers E_NOTIMPL; a fake overrides the ones it serves.
class DirectInputDefaults : public IDirectInput8W
{
public:
    // The out pointer keeps the caller's value, so a caller that reads *lplpDirectInputDevice
    // without checking the result gets its own initial value back, not a device.
    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID rguid, LPDIRECTINPUTDEVICE8W *lplpDirectInputDevice, LPUNKNOWN pUnkOuter) override { return E_NOTIMPL; }
    // The callback is never invoked, so an enumeration that counts devices through it finds none,
    // and the failing result is the only sign that nothing was searched.
    HRESULT STDMETHODCALLTYPE EnumDevices(DWORD dwDevType, LPDIENUMDEVICESCALLBACKW lpCallback, LPVOID pvRef, DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeviceStatus(REFGUID rguidInstance) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RunControlPanel(HWND hwndOwner, DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE hinst, DWORD dwVersion) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindDevice(REFGUID rguid, LPCWSTR pszName, LPGUID pguidInstance) override { return E_NOTIMPL; }
    // As with EnumDevices, lpCallback is never called and lpdiActionFormat is left as passed.
    HRESULT STDMETHODCALLTYPE EnumDevicesBySemantics(LPCWSTR ptszUserName, LPDIACTIONFORMATW lpdiActionFormat, LPDIENUMDEVICESBYSEMANTICSCBW lpCallback, LPVOID pvRef, DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK lpdiCallback, LPDICONFIGUREDEVICESPARAMSW lpdiCDParams, DWORD dwFlags, LPVOID pvRefData) override { return E_NOTIMPL; }
};

// Every method of IDirectInputDevice8W answers E_NOTIMPL; a fake overrides the ones it serves.
class DirectInputDeviceDefaults : public IDirectInputDevice8W
{
public:
    HRESULT STDMETHODCALLTYPE GetCapabilities(LPDIDEVCAPS lpDIDevCaps) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW lpCallback, LPVOID pvRef, DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProperty(REFGUID rguidProp, LPDIPROPHEADER pdiph) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID rguidProp, LPCDIPROPHEADER pdiph) override { return E_NOTIMPL; }
    // Acquire and Unacquire both fail here, so a caller that stops on a failed acquire never
    // reaches GetDeviceState or GetDeviceData.
    HRESULT STDMETHODCALLTYPE Acquire() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unacquire() override { return E_NOTIMPL; }
    // lpvData is not written, so after this call the buffer still holds whatever the caller left
    // in it.
    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD cbData, LPVOID lpvData) override { return E_NOTIMPL; }
    // *pdwInOut keeps the count the caller passed in rather than a number of items returned, so a
    // caller must check the result before using it as a count.
    HRESULT STDMETHODCALLTYPE GetDeviceData(DWORD cbObjectData, LPDIDEVICEOBJECTDATA rgdod, LPDWORD pdwInOut, DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT lpdf) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetEventNotification(HANDLE hEvent) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd, DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectInfo(LPDIDEVICEOBJECTINSTANCEW pdidoi, DWORD dwObj, DWORD dwHow) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeviceInfo(LPDIDEVICEINSTANCEW pdidi) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RunControlPanel(HWND hwndOwner, DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE hinst, DWORD dwVersion, REFGUID rguid) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateEffect(REFGUID rguid, LPCDIEFFECT lpeff, LPDIRECTINPUTEFFECT *ppdeff, LPUNKNOWN punkOuter) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumEffects(LPDIENUMEFFECTSCALLBACKW lpCallback, LPVOID pvRef, DWORD dwEffType) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEffectInfo(LPDIEFFECTINFOW pdei, REFGUID rguid) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetForceFeedbackState(LPDWORD pdwOut) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendForceFeedbackCommand(DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumCreatedEffectObjects(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK lpCallback, LPVOID pvRef, DWORD fl) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Escape(LPDIEFFESCAPE pesc) override { return E_NOTIMPL; }
    // Returns a failure code, so a caller that polls every frame sees FAILED() each time unless a
    // fake overrides this.
    HRESULT STDMETHODCALLTYPE Poll() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendDeviceData(DWORD cbObjectData, LPCDIDEVICEOBJECTDATA rgdod, LPDWORD pdwInOut, DWORD fl) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumEffectsInFile(LPCWSTR lpszFileName,LPDIENUMEFFECTSINFILECALLBACK pec,LPVOID pvRef,DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE WriteEffectToFile(LPCWSTR lpszFileName,DWORD dwEntries,LPDIFILEEFFECT rgDiFileEft,DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BuildActionMap(LPDIACTIONFORMATW lpdiaf, LPCWSTR lpszUserName, DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActionMap(LPDIACTIONFORMATW lpdiaf, LPCWSTR lpszUserName, DWORD dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetImageInfo(LPDIDEVICEIMAGEINFOHEADERW lpdiDevImageInfoHeader) override { return E_NOTIMPL; }
};

// Every method of IDirectInputJoyConfig8 answers E_NOTIMPL; a fake overrides the ones it serves.
class JoyConfigDefaults : public IDirectInputJoyConfig8
{
public:
    HRESULT STDMETHODCALLTYPE Acquire() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unacquire() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND a, DWORD b) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendNotify() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumTypes(LPVOID a, LPVOID b) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(LPCWSTR a, LPDIJOYTYPEINFO b, DWORD c) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTypeInfo(LPCWSTR a, LPCDIJOYTYPEINFO b, DWORD c, LPWSTR d) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteType(LPCWSTR a) override { return E_NOTIMPL; }
    // The DIJOYCONFIG buffer is not written for any index, so a caller that walks joystick indices
    // until the first failure stops at index a.
    HRESULT STDMETHODCALLTYPE GetConfig(UINT a, LPDIJOYCONFIG b, DWORD c) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetConfig(UINT a, LPCDIJOYCONFIG b, DWORD c) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteConfig(UINT a) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUserValues(LPDIJOYUSERVALUES a, DWORD b) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetUserValues(LPCDIJOYUSERVALUES a, DWORD b) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddNewHardware(HWND a, REFGUID b) override { return E_NOTIMPL; }
    // *c is left as the caller set it, so a caller must not use or close that key when this fails.
    HRESULT STDMETHODCALLTYPE OpenTypeKey(LPCWSTR a, DWORD b, HKEY *c) override { return E_NOTIMPL; }
    // As with OpenTypeKey, *a is not written.
    HRESULT STDMETHODCALLTYPE OpenAppStatusKey(HKEY *a) override { return E_NOTIMPL; }
};

