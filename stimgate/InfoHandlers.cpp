// Indices 20, 21, 25, 26 and 27: adaptor information, task creation and
// deletion, task properties and event logs.
#include "AcquisitionHandlers.h"
#include "AcquisitionShared.h"
#include "MexArgs.h"
#include "MexOutputs.h"
#include "PictorDAQ.h"
#include "StructConverter.h"
#include "TouchSlots.h"

#include <cstdio>
#include <exception>

namespace stimgate {

Setable& setable_task(const CStringEx& adaptor, const CStringEx& device, uint64_t subsystem, uint64_t task) {
  switch (subsystem) {
    case kAnalogInput: return existing(manager().GetAITask(adaptor, device, task));
    case kAnalogOutput: return existing(manager().GetAOTask(adaptor, device, task));
    case kDigitalIO: return existing(manager().GetDIOTask(adaptor, device, task));
    default: throw daq_error(std::string(kBadSubsystem));
  }
}

namespace {

MxArray text_column(const std::vector<CStringEx>& texts) {
  MxArray c(mxCreateCellMatrix(texts.size(), 1));
  for (size_t k = 0; k < texts.size(); ++k) mxSetCell(c.get(), k, text_array(texts[k]).release());
  return c;
}

// Index 25's value: numbers, texts of a cell, or one text.
Property property_from(const mxArray* value) {
  Property p;
  if (mxIsNumeric(value)) {
    const Args one(1, &value);
    p = Property(CStringEx(), one.doubles(0), mxGetM(value), mxGetN(value));
  } else if (mxIsCell(value)) {
    std::vector<CStringEx> texts;
    for (size_t k = 0; k < mxGetNumberOfElements(value); ++k) {
      const mxArray* e = mxGetCell(value, k);
      if (e && mxIsChar(e)) {
        texts.push_back(text_of(e));
      } else if (e && !mxIsEmpty(e) && (mxIsNumeric(e) || mxIsLogical(e))) {
        char number[400];
        std::snprintf(number, sizeof number, "%f", mxGetScalar(e));
        texts.emplace_back(number);
      } else {
        texts.emplace_back();  // an empty or non-numeric element has no number to give
      }
    }
    p = Property(CStringEx(), texts, mxGetM(value), mxGetN(value));
  } else if (mxIsChar(value)) {
    p = Property(CStringEx(), text_of(value));
  }
  p.updated = true;
  return p;
}

// A task that cannot be found is in no registry either; the deletion that
// follows reports what the adaptor says about it.
template <class Lookup>
void forget_task(Lookup lookup) {
  try {
    if (auto* task = lookup()) pictor_daq().forget(task);
  } catch (const std::exception&) {
  }
}

}  // namespace

void adaptor_information(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  const uint64_t code = in.code(0);
  if (code == 4) {
    // The registry borrows tasks of the manager that is about to go. The
    // manager is replaced even when a line could not be switched off; that
    // failure is reported afterwards.
    std::exception_ptr failure;
    try {
      pictor_daq().forget_all();
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    acqcore().recreate();
    if (failure) std::rethrow_exception(failure);
    return;
  }
  DaqAdaptorManager& m = manager();
  switch (code) {
    case 1: {
      std::vector<CStringEx> names;
      m.GetInstalledAdaptors(names, in.has(1) ? truncate_to_int32(in.number(1)) : 0);
      out.set(0, text_column(names));
      return;
    }
    case 2: {
      std::vector<Property> boards, adaptor;
      m.GetBoardInfo(in.text(1), boards, adaptor);
      out.set(0, properties_to_struct(boards));
      if (out.wanted(1)) out.set(1, properties_to_struct(adaptor));
      return;
    }
    case 3: {
      const CStringEx adaptor = in.text(1), device = in.text(2);
      const uint64_t subsystem = in.code(3), task = in.raw_word(4);
      std::vector<Property> info;
      switch (subsystem) {
        case kAnalogInput: m.GetAIInfo(adaptor, device, task, info); break;
        case kAnalogOutput: m.GetAOInfo(adaptor, device, task, info); break;
        case kDigitalIO: m.GetDIOInfo(adaptor, device, task, info); break;
        default: throw daq_error(std::string(kBadSubsystem));
      }
      out.set(0, properties_to_struct(info));
      return;
    }
    default:
      return;
  }
}

void create_delete_task(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const uint64_t code = in.code(0);
  DaqAdaptorManager& m = manager();
  if (code != 1 && code != 2) return;
  const CStringEx adaptor = in.text(1), device = in.text(2);
  const uint64_t subsystem = in.code(3), task = in.raw_word(4);
  if (subsystem < kAnalogInput || subsystem > kDigitalIO) throw daq_error(std::string(kBadSubsystem));
  if (code == 1) {
    if (subsystem == kAnalogInput) m.CreateAITask(adaptor, device, task);
    if (subsystem == kAnalogOutput) m.CreateAOTask(adaptor, device, task);
    if (subsystem == kDigitalIO) m.CreateDIOTask(adaptor, device, task);
    // The touch task samples the subject window's touch slots.
    if (subsystem == kAnalogInput && adaptor == "mouse" && device == "1")
      existing(m.GetAITask(adaptor, device, task)).set_extbuf(touch_slots().entries(), TouchSlots::kSlots);
  } else {
    // The registry must let go of the task before it is deleted.
    if (subsystem == kAnalogInput) {
      forget_task([&] { return m.GetAITask(adaptor, device, task); });
      m.DeleteAITask(adaptor, device, task);
    }
    if (subsystem == kAnalogOutput) {
      forget_task([&] { return m.GetAOTask(adaptor, device, task); });
      m.DeleteAOTask(adaptor, device, task);
    }
    if (subsystem == kDigitalIO) {
      forget_task([&] { return m.GetDIOTask(adaptor, device, task); });
      m.DeleteDIOTask(adaptor, device, task);
    }
  }
}

void set_task_property(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const CStringEx adaptor = in.text(0), device = in.text(1);
  const uint64_t subsystem = in.code(2), task = in.raw_word(3);
  const CStringEx name = in.text(4);
  Property value = property_from(in.array(5));
  setable_task(adaptor, device, subsystem, task).set(name, value);
}

void get_task_property(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const CStringEx adaptor = in.text(0), device = in.text(1);
  const uint64_t subsystem = in.code(2), task = in.raw_word(3);
  const Property p = setable_task(adaptor, device, subsystem, task).peek(in.text(4));
  if (p.type <= Property::TextCell) Outputs(nlhs, plhs).set(0, property_value(p));
}

void task_events(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const CStringEx adaptor = in.text(0), device = in.text(1);
  const uint64_t subsystem = in.code(2), task = in.raw_word(3);
  Events log;
  if (subsystem == kAnalogInput) {
    AITask* t = &existing(manager().GetAITask(adaptor, device, task));
    // Bounds come as a pair: a first sample without a last one is refused
    // rather than read from beyond the inputs.
    if (in.has(4)) {
      in.require(6);
      t->eventreader(log, in.code(4), in.code(5));
    } else {
      t->eventreader(log);
    }
  } else if (subsystem == kAnalogOutput) {
    existing(manager().GetAOTask(adaptor, device, task)).eventreader(log);
  } else {
    throw daq_error(std::string("Invalid subsystem type!!! Input 3 should be 1 or 2 (1: AI, 2: AO)."));
  }
  Outputs(nlhs, plhs).set(0, events_to_struct(log));
}

}  // namespace stimgate
